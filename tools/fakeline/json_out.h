/*
 * Text grows in one string as calls are made in document order, and calls chain because each
 * returns the writer. Before a value or a key is written, separate() decides on the comma from two
 * pieces of state: a stack with one flag per open container, and a mark left by key(). Callers
 * must pair each begin with its end and give each key exactly one value, since nothing here checks
 * the nesting.
 */
#pragma once
// A small JSON writer: the large lists are built by appending, which is far
// quicker than building a document tree, and lets each element pick the exact
// JSON type a field is sent as.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fakeline::detail {

class JsonOut {
public:
    std::string s;

    JsonOut& beginObject() { return open('{'); }
    JsonOut& endObject() { return close('}'); }
    JsonOut& beginArray() { return open('['); }
    JsonOut& endArray() { return close(']'); }

    JsonOut& key(std::string_view k) {
        separate();
        quote(k);
        s += ':';
        afterKey_ = true;
        return *this;
    }
    JsonOut& str(std::string_view v) {
        separate();
        quote(v);
        return *this;
    }
    JsonOut& num(int64_t v) {
        separate();
        // The longest int64_t takes 20 characters, sign included, so to_chars cannot run out of
        // room.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        s.append(buf, r.ptr);
        return *this;
    }
    JsonOut& real(double v) {
        separate();
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        s.append(buf, r.ptr);
        return *this;
    }
    JsonOut& boolean(bool v) {
        separate();
        s += v ? "true" : "false";
        return *this;
    }
    JsonOut& null() {
        separate();
        s += "null";
        return *this;
    }
    // A number that some elements send as text.
    JsonOut& numOrText(int64_t v, bool asText) {
        if (!asText)
            return num(v);
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return str(std::string_view(buf, r.ptr - buf));
    }

    JsonOut& field(std::string_view k, std::string_view v) { return key(k).str(v); }
    // Without this overload a literal would convert equally well to string_view and std::string,
    // and the call would be ambiguous.
    JsonOut& field(std::string_view k, const char* v) { return key(k).str(v); }
    JsonOut& field(std::string_view k, const std::string& v) { return key(k).str(v); }
    // bool is integral too, so field("kid", true) sends 1; a real true needs key() and boolean().
    template <class T>
        requires std::is_integral_v<T>
    JsonOut& field(std::string_view k, T v) {
        return key(k).num(static_cast<int64_t>(v));
    }
    JsonOut& textField(std::string_view k, int64_t v) { return key(k).numOrText(v, true); }

private:
    std::vector<bool> first_;
    bool afterKey_ = false;

    // For {"a":1,"b":2}, key "a" clears the container's first flag, 1 uses up the key mark, and
    // key "b" then gets the comma.
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back())
                s += ',';
            first_.back() = false;
        }
    }
    JsonOut& open(char c) {
        separate();
        s += c;
        first_.push_back(true);
        return *this;
    }
    JsonOut& close(char c) {
        s += c;
        first_.pop_back();
        return *this;
    }
    void quote(std::string_view v) {
        s += '"';
        for (char c : v) {
            switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            // Real servers escape slashes; clients must read both forms.
            case '/': s += "\\/"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    s += "\\u00";
                    s += hex[(c >> 4) & 0xf];
                    s += hex[c & 0xf];
                } else {
                    s += c;
                }
            }
        }
        s += '"';
    }
};

} // namespace fakeline::detail
