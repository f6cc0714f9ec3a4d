#pragma once
// Text storage of the big lists. The texts of one list live in one block of
// UTF-16 that its records share and keep alive, instead of a heap block per
// field: a large line has a million of them, and fresh memory is what a parse
// pays for most.
#include <QStringView>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <string_view>
#include <utility>

// Where one text lies in its pool.
struct PoolSpan {
    quint32 offset = 0;
    quint32 size = 0;
};

// A block of memory that asks the system for huge pages where it can. Large
// blocks come straight from the system, so giving one back returns its memory.
class BigBlock final {
public:
    BigBlock() = default;
    explicit BigBlock(size_t bytes);
    ~BigBlock();
    BigBlock(BigBlock&& other) noexcept;
    BigBlock& operator=(BigBlock&& other) noexcept;
    BigBlock(const BigBlock&) = delete;
    BigBlock& operator=(const BigBlock&) = delete;

    [[nodiscard]] char* data() const { return _data; }
    [[nodiscard]] size_t size() const { return _size; }
    // Keeps the first `bytes`; the block may move.
    void resize(size_t bytes);

private:
    char* _data = nullptr;
    size_t _size = 0;
    bool _mapped = false;
};

// Asks for huge pages on the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(void* data, size_t bytes);

class TextPool final {
public:
    explicit TextPool(size_t capacity = 0); // in UTF-16 units
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    [[nodiscard]] QStringView view(PoolSpan s) const
    {
        return {reinterpret_cast<const char16_t*>(_block.data()) + s.offset, qsizetype(s.size)};
    }
    [[nodiscard]] size_t size() const { return _size; }

    PoolSpan append(QStringView text);
    // `utf8` must be valid UTF-8 (the JSON reader has checked it).
    PoolSpan appendUtf8(std::string_view utf8);
    // The same span without white space at either end.
    [[nodiscard]] PoolSpan trimmed(PoolSpan s) const;
    void squeeze();

    void ref() const { _refs.fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] bool deref() const { return _refs.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    char16_t* _reserve(size_t units);

    BigBlock _block;
    size_t _size = 0; // in UTF-16 units
    mutable std::atomic<int> _refs{0};
};

// Shared ownership of a pool: every record of a list holds one.
class PoolRef final {
public:
    PoolRef() = default;
    explicit PoolRef(TextPool* pool) : _pool(pool)
    {
        if (_pool)
            _pool->ref();
    }
    PoolRef(const PoolRef& other) : PoolRef(other._pool) {}
    PoolRef(PoolRef&& other) noexcept : _pool(std::exchange(other._pool, nullptr)) {}
    PoolRef& operator=(const PoolRef& other)
    {
        PoolRef copy(other);
        std::swap(_pool, copy._pool);
        return *this;
    }
    PoolRef& operator=(PoolRef&& other) noexcept
    {
        std::swap(_pool, other._pool);
        return *this;
    }
    ~PoolRef()
    {
        if (_pool && _pool->deref())
            delete _pool;
    }

    [[nodiscard]] QStringView view(PoolSpan s) const { return s.size ? _pool->view(s) : QStringView(); }
    [[nodiscard]] TextPool* get() const { return _pool; }

private:
    TextPool* _pool = nullptr;
};
Q_DECLARE_TYPEINFO(PoolRef, Q_RELOCATABLE_TYPE);
