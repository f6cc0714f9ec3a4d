#include "ui/channel_list_filter.h"

#include "core/json.h"

#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <string_view>

Items<LiveChannel> ChannelListFilter::itemsOf(QList<LiveChannel> channels)
{
    auto owner = std::make_shared<const QList<LiveChannel>>(std::move(channels));
    const LiveChannel* records = owner->constData();
    const qsizetype count = owner->size();
    return Items<LiveChannel>(std::move(owner), records, nullptr, count);
}

void ChannelListFilter::setSource(Items<LiveChannel> source)
{
    _source = std::move(source);
    _names.reset();
    // The worker reads its own copy of the list, which keeps the records alive.
    _folding = QtConcurrent::run([items = _source] { return _fold(items); });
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

bool ChannelListFilter::namesReady() const
{
    return _names || _folding.isFinished();
}

std::shared_ptr<const ChannelListFilter::Names> ChannelListFilter::_fold(const Items<LiveChannel>& source)
{
    auto names = std::make_shared<Names>();
    const qsizetype n = source.size();
    names->text.reserve(size_t(n) * 24);
    names->ends.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        appendFoldedUtf8(source[i].name(), names->text);
        names->ends[size_t(i)] = quint32(names->text.size());
    }
    return names;
}

void ChannelListFilter::_apply()
{
    _rows.clear();
    _all = _query.isEmpty();
    if (_all)
        return;
    if (!_names)
        _names = _folding.result(); // waits only when the search comes within moments of the list
    std::string folded;
    appendFoldedUtf8(_query, folded);
    // A number only counts written exactly as the channel's: "07" is not 7.
    std::optional<int> number;
    bool isNumber = false;
    const int n = _query.toInt(&isNumber);
    if (isNumber && QString::number(n) == _query)
        number = n;

    const std::string_view names(_names->text);
    const std::vector<quint32>& ends = _names->ends;
    const qsizetype count = _source.size();
    quint32 begin = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 end = ends[size_t(i)];
        if ((number && _source[i].num() == *number) ||
            names.substr(begin, end - begin).find(folded) != std::string_view::npos)
            _rows.push_back(quint32(i));
        begin = end;
    }
}

qsizetype ChannelListFilter::rowOf(int streamId) const
{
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
