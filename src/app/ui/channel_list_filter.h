#pragma once
// Which channels of a list the search text lets through: those whose folded
// name contains the folded text, and those whose number written in decimal is
// the text itself ("7" finds channel 7, "07" finds no number). The order is the
// list's own. Folded names are worked out once per list, at its first search,
// so each keystroke is a plain scan of bytes.
#include "core/catalog_items.h"
#include "core/models.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChannelListFilter {
public:
    // A list the catalogue does not hold (favourites), kept alive by the items.
    [[nodiscard]] static Items<LiveChannel> itemsOf(QList<LiveChannel> channels);

    void setSource(Items<LiveChannel> source);
    // Trimmed before use; an empty text lets everything through.
    void setQuery(const QString& query);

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
    // The folded names are there: a search now costs a scan only.
    [[nodiscard]] bool namesReady() const;

private:
    // Folded names, UTF-8, back to back; name i ends at ends[i].
    struct Names {
        std::string text;
        std::vector<quint32> ends;
    };
    [[nodiscard]] static std::shared_ptr<const Names> _fold(const Items<LiveChannel>& source);
    void _apply();

    Items<LiveChannel> _source;
    QString _query;
    bool _all = true;
    std::vector<quint32> _rows;
    QFuture<std::shared_ptr<const Names>> _folding;
    std::shared_ptr<const Names> _names;
};
