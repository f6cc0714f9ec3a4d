#pragma once
// The rows of the live column: the channels of its list that the search text
// lets through (core/name_filter, channel numbers included), in the list's
// own order.
#include "core/catalog_items.h"
#include "core/models.h"

#include <QList>
#include <QString>

#include <vector>

class ChannelListFilter {
public:
    void setSource(Items<LiveChannel> source);
    // Trimmed before use; an empty text lets everything through.
    void setQuery(const QString& query);
    // Plain: a row's name in lower case must contain the query in lower case,
    // accents and all, and numbers are names like any other text; otherwise
    // the name filter's folded matching.
    void setPlainMatch(bool plain);

    [[nodiscard]] const Items<LiveChannel>& source() const { return _source; }
    [[nodiscard]] const QString& query() const { return _query; }
    [[nodiscard]] qsizetype size() const { return _all ? _source.size() : qsizetype(_rows.size()); }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    [[nodiscard]] const LiveChannel& at(qsizetype row) const
    {
        return _source[_all ? row : qsizetype(_rows[size_t(row)])];
    }
    // The row showing that stream, or -1.
    [[nodiscard]] qsizetype rowOf(int streamId) const;
    [[nodiscard]] QList<LiveChannel> toList() const;

private:
    void _apply();

    Items<LiveChannel> _source;
    QString _query;
    bool _plain = false;
    bool _all = true;
    std::vector<quint32> _rows;
};
