#pragma once
// Panels fill names, plots and genres from web forms, so they arrive with HTML
// character references ("Tom &amp; Jerry", "Acci&oacute;n"). They are text: the
// readers decode them once, and nothing downstream reads them as markup.
#include <QString>

#include <string>
#include <string_view>

[[nodiscard]] QString decodeEntities(const QString& text);
// UTF-8 in and out: `text` itself when it holds no reference, else a view of `buffer`.
[[nodiscard]] std::string_view decodeEntitiesUtf8(std::string_view text, std::string& buffer);
// Appends code point `c` to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t c);
