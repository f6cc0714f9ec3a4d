#pragma once
// How the profile documents are written and read. The line's other devices
// write JSON with JavaScript's JSON.stringify and hash what it gives, so this
// side writes exactly the same bytes for the same value.
#include "core/json.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace profiles_json {

// Compact text as JSON.stringify gives it: no blanks, characters outside
// ASCII as they are, keys in their order, numbers as JavaScript prints them.
[[nodiscard]] QByteArray stringify(const Json& value);
[[nodiscard]] QString stringifyText(const Json& value);

// A list kept as text: absent, empty, not JSON or not an array all read as [].
[[nodiscard]] Json array(const QString& text);

// What makes two elements of a list the same entry: "name" of an object, or
// the element itself, as text.
[[nodiscard]] QString identity(const Json& element);

// For each element of a list kept as text (one that array() reads as a
// list), the token of its "name" member when that is a number, exactly as
// written ("1.50", "123456789012345678"); "" for every other element. A
// number read and written again would come out as JavaScript prints it,
// which for such a name is another text, and so another entry.
[[nodiscard]] std::vector<std::string> numberNames(const QString& listText);

// An element as stringify() writes it, but with its "name" member written as
// `nameToken` when that is not empty.
[[nodiscard]] QByteArray stringifyElement(const Json& element, const std::string& nameToken);

} // namespace profiles_json
