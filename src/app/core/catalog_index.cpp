// What the kids rules let through, the indexes over it, the title key and the
// search. Built once per content or change of rules; every query is then a
// lookup or a walk over one list.
#include "core/catalog.h"
#include "core/catalog_data.h"

#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace {

bool isKeyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

bool isWordChar(char16_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isTag(QStringView word)
{
    static const char16_t* const tags[] = {u"4k",         u"uhd",         u"fhd",         u"hd",   u"sd",
                                           u"1080",       u"1080p",       u"720",         u"720p", u"latino",
                                           u"castellano", u"subtitulado", u"subtitulada", u"dual"};
    for (const char16_t* tag : tags) {
        if (word == QStringView(tag))
            return true;
    }
    return false;
}

// Which kinds of categories the rules let through; all of them without rules.
template <class Allowed>
QList<Category> allowedOf(const QList<Category>& all, const std::optional<KidRules>& rules, Allowed allowed)
{
    if (!rules)
        return all;
    QList<Category> out;
    for (const Category& c : all) {
        if (allowed(*rules, c))
            out.append(c);
    }
    return out;
}

void fillVisible(VisibleList& out, const ListFacts& facts, qsizetype count, const QList<Category>* visibleCategories)
{
    const auto n = size_t(count);
    const size_t groups = size_t(facts.groupOf.size());
    out.everything = visibleCategories == nullptr;
    if (!out.everything) {
        std::vector<bool> allowed(groups, false);
        for (const Category& c : *visibleCategories)
            allowed[facts.groupOf.value(c.categoryId)] = true;
        out.visibleBits.assign((n + 63) / 64, 0);
        for (size_t i = 0; i < n; ++i) {
            if (allowed[facts.group[i]]) {
                out.visible.push_back(quint32(i));
                out.visibleBits[i >> 6] |= quint64(1) << (i & 63);
            }
        }
    }

    // Records by group, each group in the server's order: a counting sort.
    out.groupStart.assign(groups + 1, 0);
    const auto forEachVisible = [&](auto fn) {
        if (out.everything) {
            for (size_t i = 0; i < n; ++i)
                fn(quint32(i));
        } else {
            for (const quint32 i : out.visible)
                fn(i);
        }
    };
    forEachVisible([&](quint32 i) { ++out.groupStart[facts.group[i] + 1]; });
    for (size_t g = 0; g < groups; ++g)
        out.groupStart[g + 1] += out.groupStart[g];
    out.byGroup.resize(out.groupStart[groups]);
    std::vector<quint32> next(out.groupStart.begin(), out.groupStart.end() - 1);
    forEachVisible([&](quint32 i) { out.byGroup[next[facts.group[i]]++] = i; });
}

// The newest records, one per title key: the visible records are ordered by
// their stamp a slice at a time, since the 40 are nearly always found in the
// first; when they are not (a line of few distinct titles), the rest is sorted
// once. A name already met is skipped before its title key is worked out, so
// a million copies of one title cost a million lookups, not a million keys.
template <class Record, class Stamp> void fillRecent(VisibleList& out, const QList<Record>& records, Stamp stamp)
{
    std::vector<std::pair<long long, quint32>> order;
    order.reserve(size_t(out.count(records.size())));
    if (out.everything) {
        for (qsizetype i = 0; i < records.size(); ++i)
            order.emplace_back(stamp(records[i]), quint32(i));
    } else {
        for (const quint32 i : out.visible)
            order.emplace_back(stamp(records[qsizetype(i)]), i);
    }
    // Ties go in the server's order.
    const auto newer = [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    const size_t first = std::min<size_t>(order.size(), 256);
    std::partial_sort(order.begin(), order.begin() + qsizetype(first), order.end(), newer);
    struct ViewHash {
        size_t operator()(QStringView v) const noexcept { return qHash(v); }
    };
    // Views into the records' own texts, which outlive this.
    std::unordered_set<QStringView, ViewHash> names;
    QSet<QString> keys;
    for (size_t done = 0; done < order.size() && out.recent.size() < size_t(Catalog::recentLimit); ++done) {
        if (done == first)
            std::sort(order.begin() + qsizetype(first), order.end(), newer);
        const quint32 i = order[done].second;
        const QStringView name = records[qsizetype(i)].name();
        if (!names.insert(name).second)
            continue;
        const QString key = Catalog::titleKey(name);
        if (!keys.contains(key)) {
            keys.insert(key);
            out.recent.push_back(i);
        }
    }
}

struct Hits {
    std::shared_ptr<const CatalogView> view;
    std::vector<quint32> live, movies, series;
};

// The record positions of the first `limit` visible records the query lets through.
template <class T>
std::vector<quint32> hitsIn(const std::shared_ptr<const CatalogView>& view, const QList<T>& records,
                            const ListFacts& facts, const VisibleList& list, const NameQuery& query, size_t limit)
{
    const Items<T> visible =
        list.everything
            ? Items<T>(view, records.constData(), nullptr, records.size(), &facts.names)
            : Items<T>(view, records.constData(), list.visible.data(), qsizetype(list.visible.size()), &facts.names);
    std::vector<quint32> rows = filterNames(visible, query, limit);
    for (quint32& row : rows)
        row = visible.position(row);
    return rows;
}

} // namespace

QString Catalog::titleKey(QStringView title)
{
    // Lower case and the accent table (both are what fold does).
    const QString folded = fold(title);

    // Bracketed parts: from an opening bracket to the first closing one after it.
    QString unbracketed;
    unbracketed.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        if (c == u'[' || c == u'(') {
            qsizetype j = i + 1;
            while (j < folded.size() && folded[j] != u']' && folded[j] != u')')
                ++j;
            if (j < folded.size()) {
                unbracketed += u' ';
                i = j;
                continue;
            }
        }
        unbracketed += c;
    }

    // Tags as whole words: a tag matches only a whole run of ASCII word characters.
    QString untagged;
    untagged.reserve(unbracketed.size());
    for (qsizetype i = 0; i < unbracketed.size();) {
        if (!isWordChar(unbracketed[i].unicode())) {
            untagged += unbracketed[i++];
            continue;
        }
        qsizetype j = i;
        while (j < unbracketed.size() && isWordChar(unbracketed[j].unicode()))
            ++j;
        const QStringView word = QStringView(unbracketed).mid(i, j - i);
        if (isTag(word))
            untagged += u' ';
        else
            untagged += word;
        i = j;
    }

    // Runs of anything but a-z and 0-9 become one blank; then trim.
    QString key;
    key.reserve(untagged.size());
    bool gap = false;
    for (const QChar c : std::as_const(untagged)) {
        if (isKeyChar(c)) {
            if (gap && !key.isEmpty())
                key += u' ';
            gap = false;
            key += c;
        } else {
            gap = true;
        }
    }
    return key.isEmpty() ? title.toString().toLower() : key;
}

std::shared_ptr<const CatalogView> CatalogView::build(std::shared_ptr<const CatalogData> data,
                                                      std::optional<KidRules> rules)
{
    auto v = std::make_shared<CatalogView>();
    const CatalogData& d = *data;
    v->liveCategories =
        allowedOf(d.liveCategories, rules, [](const KidRules& r, const Category& c) { return r.liveAllowed(c); });
    v->movieCategories =
        allowedOf(d.movieCategories, rules, [](const KidRules& r, const Category& c) { return r.vodAllowed(c); });
    v->seriesCategories =
        allowedOf(d.seriesCategories, rules, [](const KidRules& r, const Category& c) { return r.seriesAllowed(c); });

    fillVisible(v->live, d.liveFacts, d.live.size(), rules ? &v->liveCategories : nullptr);
    fillVisible(v->movies, d.movieFacts, d.movies.size(), rules ? &v->movieCategories : nullptr);
    fillVisible(v->series, d.seriesFacts, d.series.size(), rules ? &v->seriesCategories : nullptr);
    fillRecent(v->movies, d.movies, [](const Movie& m) { return m.added(); });
    fillRecent(v->series, d.series, [](const Series& s) { return s.lastModified(); });

    std::vector<bool> eventGroup(size_t(d.liveFacts.groupOf.size()), false);
    for (const Category& c : std::as_const(v->liveCategories)) {
        if (fold(c.categoryName).contains(QLatin1String("evento")) && !v->eventCategoryIds.contains(c.categoryId)) {
            v->eventCategoryIds.append(c.categoryId);
            const quint32 g = d.liveFacts.groupOf.value(c.categoryId);
            eventGroup[g] = true;
            const auto& byGroup = v->live.byGroup;
            v->eventChannels.insert(v->eventChannels.end(), byGroup.begin() + v->live.groupStart[g],
                                    byGroup.begin() + v->live.groupStart[g + 1]);
        }
    }
    for (const Category& c : std::as_const(v->liveCategories)) {
        if (!v->eventCategoryIds.contains(c.categoryId))
            v->visibleLiveCategories.append(c);
    }
    const auto withoutEvents = [&](quint32 i) {
        if (!eventGroup[d.liveFacts.group[i]])
            v->liveWithoutEvents.push_back(i);
    };
    if (v->live.everything) {
        for (quint32 i = 0; i < quint32(d.live.size()); ++i)
            withoutEvents(i);
    } else {
        for (const quint32 i : v->live.visible)
            withoutEvents(i);
    }

    v->data = std::move(data);
    v->rules = std::move(rules);
    return v;
}

SearchResults searchView(const std::shared_ptr<const CatalogView>& view, const QString& query)
{
    const NameQuery words(query);
    if (words.folded().size() < 2)
        return {};

    const CatalogData& d = *view->data;
    auto hits = std::make_shared<Hits>();
    hits->view = view;
    hits->live = hitsIn(view, d.live, d.liveFacts, view->live, words, Catalog::liveHitLimit);
    hits->movies = hitsIn(view, d.movies, d.movieFacts, view->movies, words, Catalog::movieHitLimit);
    hits->series = hitsIn(view, d.series, d.seriesFacts, view->series, words, Catalog::seriesHitLimit);

    SearchResults out;
    out.live = Items<LiveChannel>(hits, d.live.constData(), hits->live.data(), qsizetype(hits->live.size()),
                                  &d.liveFacts.names);
    out.movies = Items<Movie>(hits, d.movies.constData(), hits->movies.data(), qsizetype(hits->movies.size()),
                              &d.movieFacts.names);
    out.series = Items<Series>(hits, d.series.constData(), hits->series.data(), qsizetype(hits->series.size()),
                               &d.seriesFacts.names);
    return out;
}
