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
// Roles beyond the palette
inline constexpr QRgb white = 0xFFFFFFFF;       // sheens, rings and tints over pictures
inline constexpr QRgb black = 0xFF000000;       // shadows, scrims, pills over pictures
inline constexpr QRgb cardTitle = 0xFFDAD8F0;   // card titles at rest, long texts
inline constexpr QRgb amber = 0xFFFFC107;       // favourite stars
inline constexpr QRgb gold = 0xFFF59E0B;        // rating stars, the kids badge
inline constexpr QRgb deepBlue = 0xFF0A2E8C;    // end of the cyan-to-blue bar
inline constexpr QRgb accentHover = 0xFF5A97FF; // a filled button under the pointer
inline constexpr QRgb liveCard = 0xFF3A0B22;    // top of a live match's card
inline constexpr QRgb expiredGlow = 0xFF5A0F1A; // top of the expired-account notice
inline constexpr QRgb upcomingGlow = 0xFF3A2A08; // top of the upcoming-expiry notice
inline constexpr QRgb noticeBase = 0xFF14141F;  // bottom of both notices
inline constexpr QRgb alertRed = 0xFFFF5252;    // the expired notice's title
inline constexpr QRgb okGreen = 0xFF22C55E;     // an account far from its expiry
inline constexpr QRgb rowArrow = 0xE6141230;    // a row's scroll arrow, translucent over posters
inline constexpr QRgb tileRing = 0x66FFFFFF;    // a profile tile's ring under the pointer or focus

[[nodiscard]] inline QColor color(QRgb rgb, qreal opacity = 1.0)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// A palette colour with an alpha of 0 to 255.
[[nodiscard]] inline QColor withAlpha(QRgb rgb, int alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlpha(qBound(0, alpha, 255));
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

// Text sizes in logical pixels, by role, smallest first. A component takes
// the role its design names; a size missing here is missing from the design.
namespace TextPx {
inline constexpr int badge = 11;        // pills and marks: ratings, "AHORA"
inline constexpr int caption = 12;      // counts, channel numbers, floating labels
inline constexpr int small = 13;        // card titles, notes, guide times
inline constexpr int body = 14;         // the application's text, list rows
inline constexpr int notice = 16;       // the expiry notice's text
inline constexpr int field = 15;        // fields, buttons, dialog texts
inline constexpr int lead = 17;         // prompts and step texts
inline constexpr int searchField = 18;  // the search screen's field
inline constexpr int matchTime = 18;    // the hour or "vs" between two teams
inline constexpr int sectionTitle = 19; // the title over a row or section
inline constexpr int dialogTitle = 20;
inline constexpr int heading = 22;     // a channel's name in the preview
inline constexpr int pageTitle = 24;   // the player's title, the profile editor
inline constexpr int screenTitle = 26; // browsers, the login card
inline constexpr int searchTitle = 30; // the search screen's and the events screen's titles
inline constexpr int hero = 38;        // the profile chooser
inline constexpr int noticeSign = 44;  // the expiry notice's sign
inline constexpr int display = 40;     // the login screen's welcome
} // namespace TextPx

// "Segoe UI" where the system has it, then the bundled family.
inline constexpr const char* fontFamily = "Segoe UI";
inline constexpr const char* bundledFamily = "Inter";
inline constexpr const char* iconFamily = "Material Icons";

} // namespace Brand
