#pragma once
// The brand's look in one place: paint code names these roles, never literals.
#include <QColor>

namespace Brand {

// Palette (ARGB)
inline constexpr QRgb background = 0xFF030A1F;
inline constexpr QRgb panel = 0xFF0A1530;
inline constexpr QRgb surface = 0xFF101D40;
inline constexpr QRgb line = 0xFF1C2E5C;
inline constexpr QRgb accent = 0xFF2F7BFF;
inline constexpr QRgb accentDark = 0xFF1A4FD6;
inline constexpr QRgb cyan = 0xFF29C8FF;
inline constexpr QRgb muted = 0xFF9FB0D0;
inline constexpr QRgb error = 0xFFEF4444;
inline constexpr QRgb text = 0xFFFFFFFF;
inline constexpr QRgb whatsApp = 0xFF25D366;
inline constexpr QRgb violetGlow = 0xFF1A0F3A;
inline constexpr QRgb loginGlow = 0xFF221046;

[[nodiscard]] inline QColor color(QRgb rgb, qreal opacity = 1.0)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// Radii
inline constexpr int fieldRadius = 12;
inline constexpr int buttonRadius = 12;
inline constexpr int dialogRadius = 18;
inline constexpr int scrollbarRadius = 8;
inline constexpr int scrollbarThickness = 6;
inline constexpr int tooltipRadius = 8;
inline constexpr int cardRadius = 14;

// Durations (ms)
inline constexpr int splashMinimumMs = 1900;
inline constexpr int splashIntroMs = 1100;
inline constexpr int routeFadeMs = 450;
inline constexpr int gateFadeMs = 350;
inline constexpr int themeChangeMs = 200;
inline constexpr int snackBarMs = 4000;

// Font sizes (pt)
inline constexpr int bodySize = 14;
inline constexpr int buttonSize = 15;
inline constexpr int titleSize = 22;
inline constexpr int displaySize = 40;

// "Segoe UI" where the system has it, then the bundled family.
inline constexpr const char* fontFamily = "Segoe UI";
inline constexpr const char* bundledFamily = "Inter";
inline constexpr const char* iconFamily = "Material Icons";

} // namespace Brand
