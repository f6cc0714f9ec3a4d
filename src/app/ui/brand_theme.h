#pragma once
// The application's look for everything Qt draws itself: fonts, palette,
// scroll bars, tooltips, menus. Custom-painted views take their fonts here.
#include <QColor>
#include <QFont>

class QApplication;
class QLabel;
class QWidget;

void applyBrandTheme(QApplication& app);

// The brand's text font at a size in logical pixels.
[[nodiscard]] QFont brandFont(qreal pixelSize, int weight = QFont::Normal);

// A text of the theme: that font and colour, never selectable. Wrapping and
// alignment are the caller's.
[[nodiscard]] QLabel* brandLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr);
// The same, centred and wrapping: the lines of an overlay or a message.
[[nodiscard]] QLabel* centredLabel(const QString& text, int px, int weight, QRgb color, QWidget* parent = nullptr);

// A style sheet's colour value for a palette colour ("#AARRGGBB" as Qt reads it).
[[nodiscard]] QString cssColor(QRgb color);

// Fills w's background with the window colour of the theme (screens that are
// not painted by a parent).
void fillWithBackground(QWidget* w);
