#pragma once
// How the profile documents are written and read. The line's other devices
// write JSON with JavaScript's JSON.stringify and hash what it gives, so this
// side writes exactly the same bytes for the same value.
#include "core/json.h"

#include <QByteArray>
#include <QString>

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

} // namespace profiles_json
