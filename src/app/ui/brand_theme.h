#pragma once
// The application's look for everything Qt draws itself: fonts, palette,
// scroll bars, tooltips, menus. Custom-painted views take their fonts here.
#include <QColor>
#include <QFont>

class QApplication;
class QObject;
class QLabel;
class QWidget;

void applyBrandTheme(QApplication& app);

// Loads the theme's faces and shapes a sample in each of the sizes and
// weights the main screens use, one per turn of the event loop (a few
// milliseconds each), while `context` lives. The first paint of the shell
// would otherwise load them all at once.
void warmBrandFonts(QObject* context);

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
