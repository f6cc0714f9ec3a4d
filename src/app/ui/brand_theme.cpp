/*
 * Gives the application its fonts, style, palette and style sheet in one start-up call, and
 * supplies labels, fonts and colour strings in the same look to other code. The start-up call
 * registers the font files first, so that the application font set after them can resolve to a
 * bundled face. Two things go on working later: an event filter on the application prepares menus
 * and tooltips as they are polished, and a chain of short timers draws sample text ahead of the
 * first real use. The label helpers build on each other, so a change to the plain label also
 * reaches the centred one.
 */
#include "ui/brand_theme.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QStyleFactory>

namespace {

QString css(QRgb rgb, qreal opacity = 1.0)
{
    const QColor c = Brand::color(rgb, opacity);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Qt tries the families in this order, so the second serves where the first is not available.
QStringList families()
{
    return {QString::fromLatin1(Brand::fontFamily), QString::fromLatin1(Brand::bundledFamily)};
}

void loadFonts()
{
    static const char* const files[] = {
        ":/assets/fonts/Inter-Regular.otf",         ":/assets/fonts/Inter-Medium.otf",
        ":/assets/fonts/Inter-SemiBold.otf",        ":/assets/fonts/Inter-Bold.otf",
        ":/assets/fonts/Inter-ExtraBold.otf",       ":/assets/fonts/Inter-Black.otf",
        ":/assets/fonts/MaterialIcons-Regular.ttf",
    };
    // addApplicationFont answers -1 on failure. A face that cannot be loaded is logged and the
    // loop goes on, so the application still starts, with whatever substitute Qt finds.
    for (const char* file : files)
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
            qWarning("theme: cannot load font %s", file);
}

QPalette brandPalette()
{
    QPalette p;
    auto set = [&](QPalette::ColorRole role, QRgb rgb, qreal opacity = 1.0) {
        p.setColor(QPalette::All, role, Brand::color(rgb, opacity));
    };
    set(QPalette::Window, Brand::background);
    set(QPalette::WindowText, Brand::text);
    set(QPalette::Base, Brand::panel);
    set(QPalette::AlternateBase, Brand::surface);
    set(QPalette::Text, Brand::text);
    set(QPalette::BrightText, Brand::text);
    set(QPalette::PlaceholderText, Brand::muted, 0.8);
    set(QPalette::Button, Brand::surface);
    set(QPalette::ButtonText, Brand::text);
    set(QPalette::Highlight, Brand::accent);
    set(QPalette::HighlightedText, Brand::text);
    set(QPalette::ToolTipBase, Brand::surface);
    set(QPalette::ToolTipText, Brand::text);
    set(QPalette::Link, Brand::cyan);
    set(QPalette::LinkVisited, Brand::cyan);
    set(QPalette::Light, Brand::line);
    set(QPalette::Midlight, Brand::line);
    set(QPalette::Mid, Brand::surface);
    set(QPalette::Dark, Brand::panel);
    set(QPalette::Shadow, Brand::black);
    // Runs after the loop-free settings above because those write to all colour groups, the
    // disabled one included, and would overwrite these dimmed texts.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, Brand::color(Brand::muted, 0.5));
    return p;
}

QString styleSheet()
{
    // Each arg() call fills the lowest-numbered marker still left, wherever it occurs, so the
    // calls below must stay in the order %1 to %10; %2, the line colour, is used in several rules
    // at once. A new value needs both its marker and its arg() at the same position. The handle's
    // radius is capped at half the bar's thickness: a thickness of 8 allows at most 4.
    return QStringLiteral(R"(
QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 0; }
QScrollBar:horizontal { background: transparent; height: %1px; margin: 0 2px; }
QScrollBar::handle { background: %2; border-radius: %3px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %4; }
QScrollBar::handle:vertical { min-height: 36px; }
QScrollBar::handle:horizontal { min-width: 36px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollBar::up-arrow, QScrollBar::down-arrow, QScrollBar::left-arrow, QScrollBar::right-arrow { background: none; }

QToolTip { background-color: %5; color: %6; border: 1px solid %2; border-radius: %7px; padding: 6px 10px; }

QMenu { background-color: %8; color: %6; border: 1px solid %2; border-radius: 10px; padding: 6px; }
QMenu::item { background: transparent; padding: 8px 28px 8px 14px; border-radius: 7px; }
QMenu::item:selected { background-color: %5; }
QMenu::item:disabled { color: %9; }
QMenu::separator { height: 1px; background: %2; margin: 6px 8px; }
QMenu::right-arrow { width: 0; }

QLineEdit { lineedit-password-character: 8226; selection-background-color: %10; selection-color: %6; }
)")
        .arg(Brand::scrollbarThickness)
        .arg(css(Brand::line))
        .arg(qMin(Brand::scrollbarRadius, Brand::scrollbarThickness / 2))
        .arg(css(Brand::muted, 0.45))
        .arg(css(Brand::surface))
        .arg(css(Brand::text))
        .arg(Brand::tooltipRadius)
        .arg(css(Brand::panel))
        .arg(css(Brand::muted, 0.5))
        .arg(css(Brand::accent, 0.55));
}

// Tooltips and menus are separate windows: their rounded corners only look
// right when the window itself is translucent, which must be set before the
// native window exists (both polish themselves before they are first shown).
class PopupPolisher final : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees the events of all its objects and has to reject the
    // uninteresting ones quickly.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // A window that already exists natively is left alone, since translucency would come
            // too late for it. Qt's tooltip class is private, so it can be recognised only by its
            // class name, not by a cast.
            if (w->isWindow() && !w->testAttribute(Qt::WA_WState_Created) &&
                (qobject_cast<QMenu*>(w) || w->inherits("QTipLabel"))) {
                w->setAttribute(Qt::WA_TranslucentBackground);
                // The system's shadow is switched off for menus, whose visible outline is the
                // rounded one of the style sheet and not the window's rectangle.
                if (qobject_cast<QMenu*>(w))
                    w->setWindowFlag(Qt::NoDropShadowWindowHint);
            }
        }
        // The event is never consumed: the widget still has to polish itself.
        return false;
    }
};

} // namespace

QFont brandFont(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies(families());
    // Qt needs a pixel size above zero, so 0.3, which rounds to 0, becomes 1; 13.6 becomes 14.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    // Without hinting the glyphs keep their designed shapes instead of being fitted to the pixel
    // grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void warmBrandFonts(QObject* context)
{
    // Every text size of the theme in the weights the screens use, the
    // avatars' and badges' initials, and the icons at the sizes the shell and
    // its cards draw them. A face missed here is loaded, and its glyphs drawn
    // into the cache, in the middle of the shell's first frame.
    struct Face {
        int px;
        int weight;
        bool icons = false;
    };
    // Shared because the timer steps read the list long after this function has returned.
    auto faces = std::make_shared<std::vector<Face>>();
    using namespace Brand::TextPx;
    // 15 sizes in 6 weights make 90 entries; the two initials and ten icon sizes below bring the
    // list to 102. Sizes with equal values are not merged, and a repeat costs one more short turn.
    for (int px : {body, small, caption, field, sectionTitle, badge, lead, dialogTitle, screenTitle, heading, notice,
                   searchField, pageTitle, searchTitle, hero})
        for (int weight : {QFont::Normal, QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Medium, QFont::Black})
            faces->push_back({px, weight});
    // The kids badge and the initials of the home's 64 px avatar.
    for (int px : {10, 29})
        faces->push_back({px, QFont::Black});
    for (int px : {12, 16, 18, 20, 22, 24, 25, 26, 28, 36})
        faces->push_back({px, QFont::Normal, true});
    // The function refers to itself weakly, while the timer waiting to run it holds the strong
    // reference. A strong one inside would form a cycle and never be freed. If the context is
    // destroyed, its pending timer goes, and the function and list go with it.
    auto step = std::make_shared<std::function<void(size_t)>>();
    *step = [context, faces, weak = std::weak_ptr(step)](size_t i) {
        // No further timer is started past the last entry, which ends the chain and releases its
        // data.
        if (i >= faces->size())
            return;
        const Face& face = (*faces)[i];
        // Shaping and drawing load the face, its engine at this size and the
        // glyphs (every letter titles are likely to use).
        static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 "
                                                     "ÁÉÍÓÚÑÜ áéíóúñü ¿?¡!.,:;-–()/&'\"+%");
        // Built once, on the first step, and reused for each icon size after it.
        static const QString glyphs = [] {
            QString out;
            for (char16_t icon : {Icon::home, Icon::liveTv, Icon::sportsSoccer, Icon::movie, Icon::videoLibrary,
                                  Icon::search, Icon::settings, Icon::star, Icon::favorite, Icon::calendar,
                                  Icon::chevronLeft, Icon::chevronRight, Icon::swapHoriz, Icon::playArrow})
                out += QChar(icon);
            return out;
        }();
        // The picture is thrown away; what counts is what drawing leaves in the font caches, so a
        // tiny canvas is enough.
        QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        p.setFont(face.icons ? Icon::font(face.px) : brandFont(face.px, face.weight));
        p.drawText(QPointF(0, 6), face.icons ? glyphs : sample);
        p.end();
        // One face a turn, each on a timer: queued calls would follow one
        // another with nothing in between, not even the splash's frames.
        if (auto next = weak.lock())
            QTimer::singleShot(1, context, [next, i] { (*next)(i + 1); });
    };
    // Even the first face waits for the event loop, so the caller returns without having drawn
    // anything.
    QTimer::singleShot(1, context, [step] { (*step)(0); });
}

// Meant to be called once, after the QApplication is built: a second call would register the fonts
// again and add another event filter.
void applyBrandTheme(QApplication& app)
{
    loadFonts();
    // create() returns null when the style is not available, and the current style then stays.
    // setStyle takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setFont(brandFont(Brand::TextPx::body));
    QApplication::setPalette(brandPalette());
    app.setStyleSheet(styleSheet());
    // The application is the filter's parent and deletes it.
    app.installEventFilter(new PopupPolisher(&app));
    app.setEffectEnabled(Qt::UI_AnimateTooltip, false);
}

// Without a parent the caller owns the label until a layout or another widget adopts it.
QLabel* brandLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // A QLabel draws its text in the WindowText role. The palette is copied, changed in that role
    // alone and set back, so its other colours stay.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Brand::color(color));
    label->setPalette(pal);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Names, titles and plots come from servers: "<b>4K</b>" is shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* centredLabel(const QString& text, int px, int weight, QRgb color, QWidget* parent)
{
    QLabel* label = brandLabel(text, brandFont(px, weight), color, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A plain child widget does not paint its own background, so setting the colour has no visible
// effect until automatic filling is switched on too.
void fillWithBackground(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Brand::color(Brand::background));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Alpha is taken from the value itself and written first: 0xff102030 gives "#ff102030", and a
// value whose top byte is zero would be fully transparent.
QString cssColor(QRgb color)
{
    return QColor::fromRgba(color).name(QColor::HexArgb);
}
