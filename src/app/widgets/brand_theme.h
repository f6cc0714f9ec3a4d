#pragma once
// The application's look for everything Qt draws itself: fonts, palette,
// scroll bars, tooltips, menus. Custom-painted views take their fonts here.
#include <QFont>

class QApplication;

void applyBrandTheme(QApplication& app);

// The brand's text font at a size in logical pixels.
[[nodiscard]] QFont brandFont(qreal pixelSize, int weight = QFont::Normal);
