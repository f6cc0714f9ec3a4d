#pragma once
// Glyphs of the bundled icon font by name, and the few ways views draw them.
#include <QtGlobal>

class QColor;
class QFont;
class QIcon;
class QPainter;
class QPixmap;
class QRectF;

namespace Icon {

inline constexpr char16_t liveTv = 0xe639;
inline constexpr char16_t sportsSoccer = 0xea2f;
inline constexpr char16_t movie = 0xe02c;
inline constexpr char16_t videoLibrary = 0xe04a;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t dns = 0xe875;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t chat = 0xe0b7;
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t gridView = 0xe9b0;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t wifiOff = 0xe648;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t playArrow = 0xe037;
inline constexpr char16_t star = 0xe838;
inline constexpr char16_t favorite = 0xe87d;
inline constexpr char16_t sort = 0xe164;
inline constexpr char16_t movieFilter = 0xe43a;
inline constexpr char16_t starOutline = 0xe83a;
inline constexpr char16_t fullscreen = 0xe5d0;
inline constexpr char16_t fullscreenExit = 0xe5d1;
inline constexpr char16_t tvOff = 0xe647;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t favoriteBorder = 0xe87e;
inline constexpr char16_t replay = 0xe042;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t skipPrevious = 0xe045;
inline constexpr char16_t skipNext = 0xe044;
inline constexpr char16_t volumeOff = 0xe04f;
inline constexpr char16_t volumeDown = 0xe04d;
inline constexpr char16_t volumeUp = 0xe050;
inline constexpr char16_t audiotrack = 0xe3a1;
inline constexpr char16_t subtitles = 0xe048;
inline constexpr char16_t flag = 0xe153;
inline constexpr char16_t list = 0xe896;
inline constexpr char16_t manageSearch = 0xf02f;
inline constexpr char16_t searchOff = 0xea76;
inline constexpr char16_t shield = 0xe9e0; // a team without its crest
inline constexpr char16_t alarm = 0xe855;        // the account expires soon
inline constexpr char16_t noEntry = 0xe644;      // the account has expired
inline constexpr char16_t calendar = 0xe878;     // the account's expiry date
inline constexpr char16_t accountCircle = 0xe853;
inline constexpr char16_t speed = 0xe9e4;
inline constexpr char16_t cloudSync = 0xeb5a;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t history = 0xe889;   // a programme kept to be watched again
inline constexpr char16_t dateRange = 0xe916; // the programme guide
inline constexpr char16_t systemUpdate = 0xe62a;
inline constexpr char16_t videoSettings = 0xe63a; // a screen with a play mark

// The icon font at a pixel size (the glyph's box is that size square).
[[nodiscard]] QFont font(qreal pixelSize);

// Draws the glyph centred in box.
void paint(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, qreal pixelSize);

// A chat bubble with a handset, the usual mark for a messaging link; fills box.
void paintWhatsApp(QPainter& painter, const QRectF& box, const QColor& color);

[[nodiscard]] QPixmap pixmap(char16_t glyph, const QColor& color, int size, qreal devicePixelRatio);
[[nodiscard]] QIcon icon(char16_t glyph, const QColor& color, int size = 24);

} // namespace Icon
