/*
 * Narrows a channel list to the rows matching a text without copying channels: _rows holds source
 * indexes in source order, and _all stands for the whole source with _rows left empty. A setter
 * that changes something runs _apply, which rebuilds both, so row numbers held by callers go
 * stale.
 */
#include "ui/channel_list_filter.h"

#include "core/name_filter.h"

void ChannelListFilter::setSource(Items<LiveChannel> source)
{
    _source = std::move(source);
    _apply();
}

void ChannelListFilter::setQuery(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed == _query)
        return;
    _query = trimmed;
    _apply();
}

void ChannelListFilter::setPlainMatch(bool plain)
{
    if (plain == _plain)
        return;
    _plain = plain;
    _apply();
}

void ChannelListFilter::_apply()
{
    if (_plain) {
        // An empty query sets _all, which makes the bound of the loop below 0.
        _all = _query.isEmpty();
        _rows.clear();
        // Comparing without case is lower-casing both sides, without a copy
        // of every name per key.
        for (qsizetype i = 0, n = _all ? 0 : _source.size(); i < n; ++i)
            if (_source[i].name().contains(_query, Qt::CaseInsensitive))
                _rows.push_back(quint32(i));
        return;
    }
    const NameQuery query(_query, /*numbers=*/true);
    _all = query.isEmpty();
    _rows = _all ? std::vector<quint32>() : filterNames(_source, query);
}

qsizetype ChannelListFilter::rowOf(int streamId) const
{
    // Linear search; when an id repeats, the first row wins.
    for (qsizetype row = 0, n = size(); row < n; ++row)
        if (at(row).streamId() == streamId)
            return row;
    return -1;
}

QList<LiveChannel> ChannelListFilter::toList() const
{
    QList<LiveChannel> out;
    out.reserve(size());
    for (qsizetype row = 0, n = size(); row < n; ++row)
        out.append(at(row));
    return out;
}
