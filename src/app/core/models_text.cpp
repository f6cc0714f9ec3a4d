/*
 * Holds the UTF-16 text of a list in one growing block and hands out offset-and-size spans into
 * it. TextPool reserves room at its end, writes there and only then advances its size, while
 * BigBlock beneath it picks the heap or, on Linux from 1 MiB up, an anonymous mapping. Growing can
 * move the block, so spans stay good but pointers and views taken earlier do not. Nothing here
 * locks; only the pool's reference count is atomic.
 */
#include "core/models_text.h"

#include <QString>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Below this a block is an ordinary heap block: the system's pages and the
// advice are worth it only for big ones.
constexpr size_t kMapFrom = size_t(1) << 20;

#ifdef __linux__
size_t pageRounded(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 gives 9095 / 4096 * 4096 = 8192.
    return (bytes + page - 1) / page * page;
}
#endif

} // namespace

void adviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    // The start rounds up and the end down, so memory outside the block is never advised: 6 MiB
    // starting at address 3 MiB gives 4 MiB to 8 MiB. A small block can leave the end at or before
    // the start, and the subtraction below would then wrap.
    const auto begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

BigBlock::BigBlock(size_t bytes) : _size(bytes)
{
    if (bytes == 0)
        return;
#ifdef __linux__
    if (bytes >= kMapFrom) {
        void* p = mmap(nullptr, pageRounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        _data = static_cast<char*>(p);
        _mapped = true;
        adviseHugePages(_data, pageRounded(bytes));
        return;
    }
#endif
    _data = static_cast<char*>(std::malloc(bytes));
    if (!_data)
        throw std::bad_alloc();
}

BigBlock::~BigBlock()
{
#ifdef __linux__
    if (_mapped) {
        // _size keeps the length asked for, not the length mapped, so it is rounded again here to
        // unmap the last page whole.
        munmap(_data, pageRounded(_size));
        return;
    }
#endif
    std::free(_data);
}

BigBlock::BigBlock(BigBlock&& other) noexcept
    : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)),
      _mapped(std::exchange(other._mapped, false))
{}

BigBlock& BigBlock::operator=(BigBlock&& other) noexcept
{
    // Swapping leaves the old memory with `other`, whose destructor frees it; resize() relies on
    // this when it assigns a temporary.
    std::swap(_data, other._data);
    std::swap(_size, other._size);
    std::swap(_mapped, other._mapped);
    return *this;
}

void BigBlock::resize(size_t bytes)
{
    if (bytes == _size)
        return;
#ifdef __linux__
    if (_mapped) {
        if (bytes == 0) {
            *this = BigBlock();
            return;
        }
        // Sizes are compared in whole pages: growing from 5000 to 8000 bytes needs no system call,
        // only the new _size. A mapped block stays mapped even when it shrinks below kMapFrom,
        // until it is resized to zero.
        const size_t from = pageRounded(_size);
        const size_t to = pageRounded(bytes);
        if (to < from) {
            munmap(_data + to, from - to);
        } else if (to > from) {
            void* p = mremap(_data, from, to, MREMAP_MAYMOVE);
            if (p == MAP_FAILED) {
                // The huge-page advice may have split the mapping in parts,
                // which mremap does not take: grow by copying instead.
                BigBlock bigger(bytes);
                std::memcpy(bigger._data, _data, _size);
                *this = std::move(bigger);
                return;
            }
            _data = static_cast<char*>(p);
            adviseHugePages(_data, to);
        }
        _size = bytes;
        return;
    }
    if (bytes >= kMapFrom) {
        BigBlock bigger(bytes);
        if (_size)
            std::memcpy(bigger._data, _data, std::min(_size, bytes));
        *this = std::move(bigger);
        return;
    }
#endif
    if (bytes == 0) {
        *this = BigBlock();
        return;
    }
    // When realloc fails the old block is still owned and unchanged, so _data is replaced only
    // after the check.
    auto* p = static_cast<char*>(std::realloc(_data, bytes));
    if (!p)
        throw std::bad_alloc();
    _data = p;
    _size = bytes;
}

TextPool::TextPool(size_t capacity) : _block(capacity * sizeof(char16_t)) {}

char16_t* TextPool::_reserve(size_t units)
{
    const size_t need = _size + units;
    // PoolSpan keeps offsets and sizes in 32 bits, so a larger pool could not be addressed.
    if (need > 0xFFFFFFFFu)
        throw std::length_error("text pool too large");
    // Growing to at least double keeps repeated appends from copying each time: with 1000 units
    // held and 10 more wanted, the block gets 2256 units.
    if (need * sizeof(char16_t) > _block.size())
        _block.resize(std::max(need, _size * 2 + 256) * sizeof(char16_t));
    return reinterpret_cast<char16_t*>(_block.data()) + _size;
}

PoolSpan TextPool::append(QStringView text)
{
    if (text.isEmpty())
        return {};
    // This may move the block, so `text` must not be a view into this same pool.
    char16_t* dst = _reserve(size_t(text.size()));
    std::memcpy(dst, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    const PoolSpan span{quint32(_size), quint32(text.size())};
    _size += size_t(text.size());
    return span;
}

PoolSpan TextPool::appendUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // Every byte gives at most one UTF-16 unit.
    char16_t* const dst = _reserve(utf8.size());
    char16_t* out = dst;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // A high bit set in any of the eight bytes means a non-ASCII character, left to the
            // single-character code below.
            if (word & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                out[k] = char16_t(p[k]);
            p += 8;
            out += 8;
        }
        if (p == end)
            break;
        const unsigned c = *p;
        char32_t code;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
            continue;
        }
        if (c < 0xE0) {
            // Two bytes, C3 A9: 3 << 6 | 0x29 gives U+00E9.
            code = char32_t((c & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            code = char32_t((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            p += 3;
        } else {
            code = char32_t((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
            p += 4;
        }
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, written as D83D DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = char16_t(0xD800 + (code >> 10));
            *out++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
    }
    // Only the units written count; the rest of the reservation serves the next append.
    const PoolSpan span{quint32(_size), quint32(out - dst)};
    _size += size_t(out - dst);
    return span;
}

PoolSpan TextPool::trimmed(PoolSpan s) const
{
    const QStringView all = view(s);
    const QStringView kept = all.trimmed();
    if (kept.isEmpty())
        return {};
    // Only the span narrows; the text stays in place and the trimmed units remain in the pool.
    return {quint32(s.offset + (kept.data() - all.data())), quint32(kept.size())};
}

void TextPool::squeeze()
{
    _block.resize(_size * sizeof(char16_t));
}
