#pragma once
// Tolerant readers shared by every JSON reader of the app: none of them throws,
// a missing or mistyped value falls back to a default.
#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

// Any JSON value as text: null gives "", numbers their decimal text (reals always
// carry a point or an exponent: 7.0 -> "7.0"), booleans "true"/"false".
[[nodiscard]] QString asStr(const Json& value);
// Any JSON value as an integer; texts are trimmed and read as integer
// (decimal or 0x hexadecimal), then as a real truncated toward zero.
[[nodiscard]] long long asInt(const Json& value, long long fallback = 0);
// The same rule applied to text already taken out of a document.
[[nodiscard]] long long asIntText(QStringView text, long long fallback = 0);
[[nodiscard]] long long asIntUtf8(std::string_view text, long long fallback = 0);
// Only the integer step of that rule: no real reading, nothing when it fails.
[[nodiscard]] std::optional<long long> wholeIntText(QStringView text);
// A real in decimal or exponent notation with an optional sign; too small a value
// reads as zero, too large as infinity. Nothing when the text is not such a number.
[[nodiscard]] std::optional<double> realFromText(std::string_view text);
// Shortest decimal text of a real that reads back to the same value.
[[nodiscard]] QString realText(double value);
// Lower case without the Spanish accents; every comparison and search uses it.
[[nodiscard]] QString fold(QStringView text);
// Appends fold(text) to `out` as UTF-8.
void appendFoldedUtf8(QStringView text, std::string& out);
// First element of a non-empty list, or the text itself, or "".
[[nodiscard]] QString firstImage(const Json& value);

// Deeper nesting than this is refused by every reader as malformed: no real
// answer comes near it, and every stack holds it many times over (reading,
// copying and writing a document recurse once per level).
inline constexpr int maxJsonDepth = 256;
// Whether arrays and objects in the text nest at most `limit` deep; brackets
// inside strings do not count. Linear, without recursion.
[[nodiscard]] bool nestingWithin(std::string_view text, int limit = maxJsonDepth);
// Some servers start an answer with a UTF-8 byte-order mark, which is no part of the JSON.
[[nodiscard]] std::string_view withoutByteOrderMark(std::string_view text);

// Value under a key of an object; null when the value is not an object or lacks it.
[[nodiscard]] const Json& field(const Json& object, const char* key);
// Parses without throwing; a discarded value (is_discarded()) on failure,
// nesting deeper than maxJsonDepth included. A leading byte-order mark is skipped.
[[nodiscard]] Json parseJson(const QByteArray& utf8);
[[nodiscard]] Json parseJsonText(std::string_view utf8);
[[nodiscard]] QByteArray dumpJson(const Json& value);
