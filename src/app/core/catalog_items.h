#pragma once
// A list of records as the catalogue hands it out: a read-only view into the
// content it came from. Copies are cheap and keep that content alive, so a list
// taken before a refresh or a change of the kids rules stays valid (and
// unchanged) for as long as it is held. Lists of the catalogue carry the
// folded names of their records (for core/name_filter).
#include <QList>
#include <QtGlobal>

#include <iterator>
#include <memory>

struct FoldedNames;

template <class T> class Items {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const T* records, const quint32* index, qsizetype i) : _records(records), _index(index), _i(i) {}
        reference operator*() const { return _records[_index ? _index[_i] : quint32(_i)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++()
        {
            ++_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto old = *this;
            ++_i;
            return old;
        }
        const_iterator& operator--()
        {
            --_i;
            return *this;
        }
        const_iterator operator--(int)
        {
            auto old = *this;
            --_i;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            _i += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            _i -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a._i - b._i; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a._i == b._i; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a._i <=> b._i; }

    private:
        const T* _records = nullptr;
        const quint32* _index = nullptr;
        qsizetype _i = 0;
    };

    Items() = default;
    // `index` picks records by position; none means the first `count` records in order.
    // `names`, when given, holds the folded name of every record by position.
    Items(std::shared_ptr<const void> owner, const T* records, const quint32* index, qsizetype count,
          const FoldedNames* names = nullptr)
        : _owner(std::move(owner)), _records(records), _index(index), _count(count), _names(names)
    {}

    [[nodiscard]] qsizetype size() const { return _count; }
    [[nodiscard]] bool isEmpty() const { return _count == 0; }
    [[nodiscard]] const T& operator[](qsizetype i) const { return _records[_index ? _index[i] : quint32(i)]; }
    [[nodiscard]] const T& at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < _count);
        return (*this)[i];
    }
    [[nodiscard]] const T& first() const { return at(0); }
    [[nodiscard]] const T& last() const { return at(_count - 1); }
    [[nodiscard]] const_iterator begin() const { return {_records, _index, 0}; }
    [[nodiscard]] const_iterator end() const { return {_records, _index, _count}; }
    [[nodiscard]] QList<T> toList() const { return QList<T>(begin(), end()); }
    // The position of item i among the records the owner holds.
    [[nodiscard]] quint32 position(qsizetype i) const { return _index ? _index[i] : quint32(i); }
    [[nodiscard]] const FoldedNames* names() const { return _names; }
    // Which records of which content: equal identities while the owner lives
    // mean the same list.
    struct Identity {
        std::weak_ptr<const void> owner;
        const T* records = nullptr;
        const quint32* index = nullptr;
        qsizetype count = 0;
        [[nodiscard]] bool is(const Items& items) const
        {
            return !owner.expired() && owner.lock() == items._owner && records == items._records &&
                   index == items._index && count == items._count;
        }
    };
    [[nodiscard]] Identity identity() const { return {_owner, _records, _index, _count}; }
    // The same owner and names over other positions of its records.
    [[nodiscard]] Items withIndex(std::shared_ptr<const void> owner, const quint32* index, qsizetype count) const
    {
        return Items(std::move(owner), _records, index, count, _names);
    }

private:
    std::shared_ptr<const void> _owner;
    const T* _records = nullptr;
    const quint32* _index = nullptr;
    qsizetype _count = 0;
    const FoldedNames* _names = nullptr;
};

class LiveChannel;
class Movie;
class Series;

// Hits of a search over the visible content, in the server's order.
struct SearchResults {
    Items<LiveChannel> live;
    Items<Movie> movies;
    Items<Series> series;

    [[nodiscard]] bool isEmpty() const { return live.isEmpty() && movies.isEmpty() && series.isEmpty(); }
};
