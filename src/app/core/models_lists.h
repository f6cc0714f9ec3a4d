#pragma once
// Reads the big list answers one after another with one parser, sized once for
// the largest of them: the catalogue's worker uses one per parse.
#include "core/models.h"

#include <cstddef>
#include <memory>

class ListParser final {
public:
    ListParser();
    ~ListParser();
    ListParser(const ListParser&) = delete;
    ListParser& operator=(const ListParser&) = delete;

    // Makes room for answers of up to `bytes` at once.
    void reserve(size_t bytes);
    // For answers read once: give back their pages behind the reading point as
    // the reading goes on (their bytes are then gone), and the parser's index of
    // them too when nothing is read with this parser afterwards.
    void releaseBehind(bool input, bool index);

    // `data` holds `size` bytes of answer and stays readable up to `capacity`,
    // which must leave the JSON parser's padding (64 bytes) past the end. Each
    // throws std::runtime_error when the text is not JSON.
    [[nodiscard]] QList<Category> categories(const char* data, size_t size, size_t capacity);
    [[nodiscard]] QList<LiveChannel> live(const char* data, size_t size, size_t capacity);
    [[nodiscard]] QList<Movie> movies(const char* data, size_t size, size_t capacity);
    [[nodiscard]] QList<Series> series(const char* data, size_t size, size_t capacity);

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};
