/*
 * Lays out the sign-in screen, a presentation on the left and a scrolling card on the right, and
 * runs the login. Enter in the password field or a click on the button starts _submit, a coroutine
 * that refuses a second run while _busy is set, awaits the session and puts a failure in the error
 * box. Changes in the session or the remote config decide again whether the server field shows.
 * The glow behind it all is rendered to a pixmap on resize and copied from there on paint. The
 * card must be built before _updateServerField and _setError run, as both use its widgets.
 */
#include "pages/login/login_screen.h"

#include "core/log.h"
#include "core/platform/url_opener.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/whatsapp.h"
#include "core/xtream.h"
#include "frame/services.h"
#include "ui/brand_logo.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/flow_layout.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/shadow.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

constexpr int cardWidth = 430;
constexpr int cardPadding = 36;
constexpr qreal cardOpacity = 0.92;
constexpr int presentationMaxWidth = 620;
constexpr qreal glowReach = 1.3;  // times the shorter side
const QPointF glowAt(-0.5, -0.3); // -1..1 on each axis, centre 0

// Word wrap makes a label's height depend on its width, which is why the card has to answer
// heightForWidth.
QLabel* textLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr)
{
    QLabel* label = brandLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

// A feature of the service: icon and label in a pill.
class FeatureChip final : public QWidget {
public:
    FeatureChip(char16_t glyph, QString label, QWidget* parent = nullptr)
        : QWidget(parent), _glyph(glyph), _label(std::move(label))
    {
        setFont(brandFont(Brand::TextPx::body, QFont::DemiBold));
        // After setFont, because sizeHint measures the label in the widget's current font.
        setFixedSize(sizeHint());
        // The label is painted by hand, so a screen reader would otherwise find no text here.
        setAccessibleName(_label);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        // The fixed parts add up to 14 + 18 + 8 + 14 + 2 = 56 px, so a label 60 px wide gives a
        // chip of 116.
        return {padX + iconPx + gap + QFontMetrics(font()).horizontalAdvance(_label) + padX + 2, chipHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // The half pixel inset puts the 1 px border on pixel centres, where it stays sharp and
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath pill;
        pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(pill, Brand::color(Brand::surface));
        p.setPen(QPen(Brand::color(Brand::line), 1));
        p.drawPath(pill);
        Icon::paint(p, QRectF(padX, (height() - iconPx) / 2.0, iconPx, iconPx), _glyph, Brand::color(Brand::accent),
                    iconPx);
        p.setPen(Brand::color(Brand::text));
        p.setFont(font());
        // The text starts at 14 + 18 + 8 = 40 px. The box runs past the right edge, which does not
        // show because the text is aligned left and the chip was sized to hold it.
        p.drawText(QRectF(padX + iconPx + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
    }

private:
    static constexpr int padX = 14, iconPx = 18, gap = 8, chipHeight = 38;
    char16_t _glyph;
    QString _label;
};

// The sign-in card's surface: translucent panel, line border.
class CardSurface final : public QWidget {
public:
    using QWidget::QWidget;

    // As wide as the design asks, as tall as the content needs at the width given.
    [[nodiscard]] QSize sizeHint() const override { return {cardWidth, heightForWidth(cardWidth)}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Needs a layout already installed, as both branches use it. The total variants count the
    // layout's margins too, so the answer is the height of the whole card.
    [[nodiscard]] int heightForWidth(int width) const override
    {
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                             : layout()->totalSizeHint().height();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Brand::dialogRadius, Brand::dialogRadius);
        // At 0.92 opacity a little of the shadow and glow beneath shows through the panel.
        p.fillPath(path, Brand::color(Brand::panel, cardOpacity));
        p.setPen(QPen(Brand::color(Brand::line), 1));
        p.drawPath(path);
    }
};

// Holds the card centred and paints its soft shadow underneath.
class CardColumn final : public QWidget {
public:
    explicit CardColumn(QWidget* card, QWidget* parent = nullptr) : QWidget(parent), _card(card)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // Equal stretches above and below centre the card, and shrink to nothing when the column
        // is no taller than the card.
        column->addStretch(1);
        column->addWidget(card, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    // The shadow is painted by the parent because a widget cannot draw outside its own rectangle.
    // The card's geometry is already in this widget's coordinates.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintShadow(p, QRectF(_card->geometry()), Brand::dialogRadius, 44, Brand::withAlpha(Brand::black, 150),
                    QPointF(0, 20));
    }

private:
    QWidget* _card;
};

// The sign-in error: tinted box, icon and message.
class ErrorBox final : public QWidget {
public:
    // Hands the message label back through the reference, so the caller can change the text later;
    // the box stays its parent and owns it.
    explicit ErrorBox(QLabel*& text, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("errorBox"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        auto* icon = new IconLabel(Icon::errorOutline, Brand::color(Brand::error), 20);
        // Aligned to the top, so the icon stays beside the first line when a long message wraps.
        row->addWidget(icon, 0, Qt::AlignTop);
        text = textLabel(QString(), brandFont(Brand::TextPx::body, QFont::Medium), Brand::text);
        text->setObjectName(QStringLiteral("errorText"));
        text->setMinimumHeight(20);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Brand::fieldRadius, Brand::fieldRadius);
        p.fillPath(path, Brand::color(Brand::error, 0.15));
        p.setPen(QPen(Brand::color(Brand::error, 0.5), 1));
        p.drawPath(path);
    }
};

// Removes the first occurrence wherever it stands, and leaves the text alone when there is none:
// "Exception: timeout" becomes "timeout".
void removeFirst(QString& text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
}

} // namespace

LoginScreen::LoginScreen(Services& services, QWidget* parent) : QWidget(parent), _services(services)
{
    // Qt no longer clears the widget before painting, so paintEvent has to cover each exposed
    // pixel; both of its branches do.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(64, 40, 48, 40);
    row->setSpacing(40);
    QWidget* presentation = _buildPresentation();
    auto* cardColumn = new CardColumn(_buildCard());
    // In a window too short for the card (a long error, large text) the card
    // scrolls instead of squeezing its fields, and follows the keyboard.
    auto* cardScroll = new QScrollArea;
    cardScroll->setObjectName(QStringLiteral("cardScroll"));
    setUpVerticalScroll(cardScroll);
    // Keeps the viewport from filling itself, so the screen's glow shows behind the card.
    cardScroll->viewport()->setAutoFillBackground(false);
    cardScroll->setWidget(cardColumn);
    cardColumn->setAutoFillBackground(false); // after setWidget, which turns it on
    // The new focus widget is null when the focus leaves the application, and may lie outside the
    // card; neither case scrolls. With cardScroll as context, the connection ends when the scroll
    // area is destroyed.
    connect(qApp, &QApplication::focusChanged, cardScroll, [cardScroll, cardColumn](QWidget*, QWidget* now) {
        if (now && cardColumn->isAncestorOf(now))
            cardScroll->ensureWidgetVisible(now, 0, 24);
    });
    // Ignored horizontal hints make the columns share the width 5 : 4 exactly.
    presentation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cardScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A narrow window takes its width from the presentation, never from the
    // card. No bar: it would take the presentation's room at every size for
    // the rare short window, where the wheel and the keyboard still scroll.
    cardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum beats the 5 : 4 split in narrow windows. At 1000 px, margins and spacing leave
    // 848; four ninths would be 377, so the card takes 430 and the presentation 418. From about
    // 1120 px the split holds.
    cardScroll->setMinimumWidth(cardWidth);
    row->addWidget(presentation, 5);
    row->addWidget(cardScroll, 4);

    connect(&services.session, &Session::changed, this, &LoginScreen::_updateServerField);
    connect(&services.config, &RemoteConfig::changed, this, &LoginScreen::_updateServerField);
    // The signals above report changes only, so the starting state is set by hand.
    _updateServerField();
    _setError(std::nullopt);
}

LoginScreen::~LoginScreen() = default;

QWidget* LoginScreen::_buildPresentation()
{
    auto* outer = new QWidget;
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(presentationMaxWidth);
    // One stretch above and one below keep the column in the middle of the height.
    outerLayout->addStretch(1);
    outerLayout->addWidget(column);
    outerLayout->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BrandLogo(200), 0, Qt::AlignLeft);
    layout->addSpacing(36);

    QLabel* title = textLabel(QStringLiteral("Toda tu TV en la computadora"),
                              brandFont(Brand::TextPx::display, QFont::Black), Brand::text);
    title->setObjectName(QStringLiteral("headline"));
    layout->addWidget(title);
    layout->addSpacing(16);

    QLabel* lead = textLabel(QStringLiteral("Canales en vivo, eventos deportivos, películas y series.\n"
                                            "Sigue viendo donde te quedaste en la TV o el celular."),
                             brandFont(Brand::TextPx::lead), Brand::muted);
    lead->setObjectName(QStringLiteral("lead"));
    layout->addWidget(lead);
    layout->addSpacing(32);

    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 10, 10);
    const std::pair<char16_t, const char*> features[] = {
        {Icon::liveTv, "TV en vivo"},   {Icon::sportsSoccer, "Eventos"}, {Icon::movie, "Películas"},
        {Icon::videoLibrary, "Series"}, {Icon::people, "Perfiles"},
    };
    // The labels are plain char strings with accented letters, so they are decoded as UTF-8
    // explicitly.
    for (const auto& [glyph, label] : features)
        flow->addWidget(new FeatureChip(glyph, QString::fromUtf8(label)));
    layout->addWidget(chips);
    return outer;
}

QWidget* LoginScreen::_buildCard()
{
    auto* card = new CardSurface;
    card->setObjectName(QStringLiteral("signInCard"));
    card->setFixedWidth(cardWidth);
    // Tells the layout around the card that its height follows from its width; otherwise wrapped
    // text could be given too little room.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    card->setSizePolicy(policy);
    auto* column = new QVBoxLayout(card);
    // The side margins leave 430 - 2 * 36 = 358 px for the fields. The bottom one is 8 px smaller
    // than the rest.
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding - 8);
    column->setSpacing(0);

    column->addWidget(textLabel(QStringLiteral("Iniciar sesión"),
                                brandFont(Brand::TextPx::screenTitle, QFont::ExtraBold), Brand::text));
    column->addSpacing(6);
    column->addWidget(textLabel(QStringLiteral("Usa el usuario y la contraseña de tu línea."),
                                brandFont(Brand::TextPx::body), Brand::muted));
    column->addSpacing(22);

    _serverField = new TextField(QStringLiteral("Servidor"));
    _serverField->setObjectName(QStringLiteral("serverField"));
    _serverField->setHint(QStringLiteral("http://dominio:puerto"));
    _serverField->setLeadingIcon(Icon::dns);
    _serverField->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);

    _userField = new TextField(QStringLiteral("Usuario"));
    _userField->setObjectName(QStringLiteral("userField"));
    _userField->setLeadingIcon(Icon::person);
    // Keeps an on-screen keyboard from capitalising or completing a user name, which must go in
    // exactly as typed.
    _userField->lineEdit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);

    _passField = new TextField(QStringLiteral("Contraseña"));
    _passField->setObjectName(QStringLiteral("passField"));
    _passField->setLeadingIcon(Icon::lock);
    // Starts masked, with the glyph and tooltip that match; later changes go through _setShowPass,
    // which keeps the three in step.
    _passField->setMasked(true);
    _passToggle = new IconButton(Icon::visibility, 40);
    _passToggle->setObjectName(QStringLiteral("passToggle"));
    _passToggle->setToolTip(QStringLiteral("Mostrar"));
    _passField->setTrailingWidget(_passToggle);

    // Fields sit 8 px below their top edge (room for the floated label), so
    // 10 px of spacing reads as 18 between the boxes.
    for (TextField* field : {_serverField, _userField, _passField}) {
        column->addWidget(field);
        column->addSpacing(10);
    }

    // The constructor fills _errorText, so this line has to run before the first _setError.
    _errorBox = new ErrorBox(_errorText);
    // These gaps stay when the error box is hidden: 10 px after the last field, then 6, 8 and 8,
    // leave 32 px above the button.
    column->addSpacing(6);
    column->addWidget(_errorBox);
    column->addSpacing(8);

    _submitButton = new FilledButton(QStringLiteral("Entrar"));
    _submitButton->setObjectName(QStringLiteral("submitButton"));
    column->addSpacing(8);
    column->addWidget(_submitButton);
    column->addSpacing(12);

    _whatsAppButton = new TextButton(QStringLiteral("¿No tienes cuenta? Escríbenos por WhatsApp"));
    _whatsAppButton->setObjectName(QStringLiteral("whatsAppButton"));
    _whatsAppButton->setWordWrap(true);
    _whatsAppButton->setIconPainter(
        [](QPainter& p, const QRectF& box) { Icon::paintWhatsApp(p, box, Brand::color(Brand::whatsApp)); });
    column->addWidget(_whatsAppButton);

    // Enter walks down the form: server to user, user to password, and from the password it
    // submits.
    connect(_serverField, &TextField::submitted, this, [this] { _userField->setFocus(Qt::TabFocusReason); });
    connect(_userField, &TextField::submitted, this, [this] { _passField->setFocus(Qt::TabFocusReason); });
    connect(_passField, &TextField::submitted, this, [this] { _submit(); });
    // The returned task is dropped; the coroutine carries on by itself, which is why _submit must
    // cope with the screen being deleted meanwhile.
    connect(_submitButton, &QAbstractButton::clicked, this, [this] { _submit(); });
    connect(_passToggle, &QAbstractButton::clicked, this, [this] { _setShowPass(!_showPass); });
    connect(_whatsAppButton, &QAbstractButton::clicked, this, &LoginScreen::_openWhatsApp);
    return card;
}

// Runs as an ordinary call up to the co_await, so the checks, the busy state and the cleared error
// take effect before control returns to the event loop.
QCoro::Task<void> LoginScreen::_submit()
{
    // Enter in the password field also lands here, so the flag has to stop a second login while
    // one is under way.
    if (_busy)
        co_return;
    const QString user = _userField->text();
    const QString pass = _passField->text();
    // Spaces alone do not count as a user name, but they do count as a password, where they may be
    // meant. The trimmed copy serves this test alone; login receives the text as typed.
    if (user.trimmed().isEmpty() || pass.isEmpty()) {
        _setError(QStringLiteral("Escribe tu usuario y contraseña"));
        co_return;
    }
    _setBusy(true);
    _setError(std::nullopt);
    // An optional hook: when set, it runs before the session is asked about the server field and
    // before the login starts.
    if (_services.resetForSignIn)
        _services.resetForSignIn();
    // Stays without a value when the session needs no server, which differs from a field that is
    // shown but left empty: that one passes an empty string.
    std::optional<QString> server;
    if (_services.session.needsServerField())
        server = _serverField->text();

    // The screen may be destroyed while the login is awaited. The guarded pointer turns null then,
    // and no member may be touched after the co_await until it has been checked.
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await _services.session.login(user, pass, server);
    } catch (const XtreamException& e) {
        // Caught ahead of the general handler, so the message comes from message() and not from
        // what().
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        // Something thrown that is not an exception class carries no text to show, so it is noted
        // in the log.
        logLine("login", QStringLiteral("unknown failure"));
    }
    if (!self)
        co_return;
    if (failure) {
        removeFirst(*failure, QStringLiteral("Exception: "));
        _setError(*failure);
    }
    // Reached after success as well as failure, so the button does not stay busy if the screen
    // remains up.
    _setBusy(false);
}

void LoginScreen::_setBusy(bool busy)
{
    _busy = busy;
    _submitButton->setBusy(busy);
}

// No value hides the box, and any string shows it. Hiding also gives its height back, so the
// card's layout changes with each switch.
void LoginScreen::_setError(std::optional<QString> error)
{
    _error = std::move(error);
    _errorText->setText(_error.value_or(QString()));
    _errorBox->setVisible(_error.has_value());
}

void LoginScreen::_setShowPass(bool show)
{
    _showPass = show;
    _passField->setMasked(!show);
    // The glyph and tooltip describe what the next click does: with the password visible they
    // offer to hide it.
    _passToggle->setGlyph(show ? Icon::visibilityOff : Icon::visibility);
    _passToggle->setToolTip(show ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar"));
}

void LoginScreen::_updateServerField()
{
    const bool needed = _services.session.needsServerField();
    // isVisibleTo counts the field as shown even while the screen itself is not yet on view;
    // isVisible would be false then, whatever the field's own state.
    if (_serverField->isVisibleTo(this) == needed)
        return;
    // Hiding a widget that has the focus makes Qt pass it along the tab order. Moving it first
    // puts the user in the next field to fill.
    if (!needed && _serverField->lineEdit()->hasFocus())
        _userField->setFocus();
    _serverField->setVisible(needed);
}

void LoginScreen::_openWhatsApp()
{
    // The phone number is read at the click, so a config that arrived after the screen was built
    // still counts.
    openWhatsApp(_services.urls, _services.settings.whatsAppBase, _services.config.phone(),
                 QStringLiteral("Hola, quiero una cuenta de Miral TV"));
}

void LoginScreen::showEvent(QShowEvent*)
{
    // Only the first show sets the focus; later ones leave it where it was.
    if (_opened)
        return;
    _opened = true;
    _userField->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::resizeEvent(QResizeEvent*)
{
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels to stay sharp: 1280 x 720 at a ratio of 1.5 makes a 1920 x 1080
    // pixmap. With the ratio set on it, the painter below still works in logical units.
    _background = QPixmap(size() * dpr);
    _background.setDevicePixelRatio(dpr);
    QPainter p(&_background);
    // Maps -1..1 to the widget's extent. In 1280 x 720, -0.5 gives x = 1280 * 0.5 / 2 = 320 and
    // -0.3 gives y = 720 * 0.7 / 2 = 252; the radius is 1.3 * 720 = 936.
    const QPointF centre(width() * (1 + glowAt.x()) / 2, height() * (1 + glowAt.y()) / 2);
    QRadialGradient glow(centre, glowReach * qMin(width(), height()));
    glow.setColorAt(0, Brand::color(Brand::loginGlow));
    glow.setColorAt(1, Brand::color(Brand::background));
    // Beyond the radius the gradient goes on in its last colour, so the far corners are plain
    // background.
    p.fillRect(rect(), glow);
}

void LoginScreen::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    // The pixmap is null until a resize to a size that is not empty, hence the flat colour.
    // Otherwise just the exposed part is copied: the target is in logical units and the source in
    // pixmap pixels, so at a ratio of 2 the point (100, 40) reads from (200, 80).
    if (_background.isNull())
        p.fillRect(rect(), Brand::color(Brand::background));
    else
        p.drawPixmap(e->rect(), _background,
                     QRectF(QPointF(e->rect().topLeft()) * _background.devicePixelRatio(),
                            QSizeF(e->rect().size()) * _background.devicePixelRatio()));
}
