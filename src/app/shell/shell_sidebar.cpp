// The shell's sidebar: logo, section entries, the multi-screen entry, the
// refresh notice, the current profile and the way out of the account.
#include "shell/shell_parts.h"

#include "core/catalog.h"
#include "core/profiles.h"
#include "frame/services.h"
#include "frame/shell_actions.h"
#include "shell/shell_sections.h"
#include "ui/brand_logo.h"
#include "ui/brand_theme.h"
#include "ui/common.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/profile_avatar.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace shell {
namespace {

// Builds the sidebar column, paints its rows and turns input on them into signals; it switches no
// section and opens no page itself. A tap on an entry, the multi-screen row or the profile box
// leaves as a signal. The highlighted entry changes only when refresh() is called with the current
// index, which also rereads the profile store and the catalogue. The constructor does not call
// refresh(), so it has to run once after construction and again after any change to what it reads.
// Row positions double as section indices, so the entries keep the order of sections().
constexpr qreal itemRadius = 12;
constexpr int iconPx = 22;

QLabel* mutedLabel(const QString& text, qreal px)
{
    return brandLabel(text, brandFont(px, QFont::Medium), Brand::muted);
}

} // namespace

// ---- NavItem

NavItem::NavItem(char16_t icon, const QString& label, QWidget* parent)
    : Hoverable(parent), _icon(icon), _label(label), _anim(new QVariantAnimation(this))
{
    setHighlightDuration(animMs);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The label is painted by hand rather than held in a child widget, so assistive tools get it
    // from here.
    setAccessibleName(label);
    _anim->setDuration(animMs);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _currentProgress = v.toReal();
        update();
    });
}

QSize NavItem::sizeHint() const
{
    // The width is only a preference: in the sidebar a row gets 232 - 16 - 17 = 199 px. The height
    // is binding through the Fixed vertical policy, and paintContent() centres icon and text on
    // that same rowHeight.
    return {200, rowHeight};
}

void NavItem::setCurrent(bool current)
{
    // refresh() calls this on every entry each time, so an unchanged state must return here or a
    // running fade would restart.
    if (current == _current)
        return;
    _current = current;
    _anim->stop();
    // A hidden entry jumps straight to its final look, so it doesn't play a stale fade once it is
    // shown.
    if (!isVisible()) {
        _currentProgress = current ? 1.0 : 0.0;
        update();
        return;
    }
    // Starts from the progress reached so far, not from 0 or 1. An entry deselected at 0.4 fades
    // from 0.4 to 0 without a jump.
    _anim->setStartValue(_currentProgress);
    _anim->setEndValue(current ? 1.0 : 0.0);
    _anim->start();
}

void NavItem::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        update();
    Hoverable::changeEvent(e);
}

void NavItem::paintContent(QPainter& p, qreal highlight)
{
    // The half-pixel inset keeps a 1 px outline centred on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal c = _currentProgress;
    // A disabled entry still hears the pointer come and go; it shows nothing.
    if (!isEnabled())
        highlight = 0;
    p.setPen(Qt::NoPen);
    // The pointer's entry takes a soft fill; the keyboard's, current or not,
    // wears the ring as well, so it reads at a glance.
    if (highlight > 0) {
        // The highlight weakens as the entry becomes current: its factor falls from 1 at c = 0 to
        // 0.5 at c = 1, so it doesn't muddy the gradient drawn over it.
        p.setBrush(Brand::color(Brand::surface, highlight * (1 - 0.5 * c)));
        p.drawRoundedRect(box, itemRadius, itemRadius);
    }
    if (c > 0) {
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0, Brand::color(Brand::accent, 0.35 * c));
        fill.setColorAt(1, Brand::color(Brand::accentDark, 0.15 * c));
        p.setBrush(fill);
        p.setPen(QPen(Brand::color(Brand::accent, 0.6 * c), 1));
        p.drawRoundedRect(box, itemRadius, itemRadius);
    }
    if (keyboardFocused())
        paintKeyboardRing(p, QRectF(rect()), itemRadius, highlight);
    QColor ink = mixColor(Brand::color(Brand::muted), Brand::color(Brand::text), c);
    if (!isEnabled())
        ink.setAlphaF(ink.alphaF() * 0.45);
    // The icon spans x 14 to 36 and y 13 to 35. The text starts at 50 and leaves 10 px at the
    // right, which gives 139 px in a 199 px row; longer labels are elided.
    const QRectF icon(14, (rowHeight - iconPx) / 2.0, iconPx, iconPx);
    Icon::paint(p, icon, _icon, ink, iconPx);
    // The colour blends with c but the weight can't, so it switches once, halfway through the
    // fade.
    p.setFont(brandFont(Brand::TextPx::field, c >= 0.5 ? QFont::ExtraBold : QFont::Medium));
    p.setPen(ink);
    const QRectF text(icon.right() + 14, 0, width() - icon.right() - 14 - 10, rowHeight);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               p.fontMetrics().elidedText(_label, Qt::ElideRight, int(text.width())));
}

// ---- ProfileBox

ProfileBox::ProfileBox(ImageCache* images, QWidget* parent)
    : Hoverable(parent), _avatar(new ProfileAvatar(images, 40)), _name(new QLabel), _badge(new KidBadge(10)),
      _hint(mutedLabel(QStringLiteral("Cambiar perfil"), Brand::TextPx::caption))
{
    setObjectName(QStringLiteral("profileBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addStretch(1);
    _name->setObjectName(QStringLiteral("profileName"));
    _name->setFont(brandFont(Brand::TextPx::body, QFont::Bold));
    _name->setTextInteractionFlags(Qt::NoTextInteraction);
    _name->setTextFormat(Qt::PlainText); // a profile's name is what someone typed
    _name->setMinimumWidth(10);
    // Ignored keeps the text's own width out of the layout. Otherwise each elided text would
    // change the size hint, and with it the width that _elide() measures.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _name->installEventFilter(this);
    column->addWidget(_name);
    column->addWidget(_badge, 0, Qt::AlignLeft);
    _hint->setObjectName(QStringLiteral("profileHint"));
    column->addWidget(_hint);
    column->addStretch(1);
    // Adding the column to the row is what makes its widgets children of the box, so the
    // findChildren() loop below has to come after it.
    row->addLayout(column, 1);
    row->addWidget(new IconLabel(Icon::swapHoriz, Brand::color(Brand::muted), 20), 0, Qt::AlignVCenter);
    // The whole box takes the pointer.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProfileBox::set(const ProfileStore& store)
{
    _fullName = store.currentName();
    _kid = store.currentKid();
    // The small picture never carries the kids mark: the badge beside it does.
    _avatar->set(AvatarLook{store.currentName(), store.currentColor(), false}, store.avatarUrl(store.currentAvatar()));
    // The badge and the hint share the place under the name; exactly one of them is shown after
    // each call.
    _badge->setVisible(_kid);
    _hint->setVisible(!_kid);
    setAccessibleName(_fullName);
    _elide();
}

bool ProfileBox::eventFilter(QObject* watched, QEvent* e)
{
    // The label's final width is known only once the layout has run, so the name is cut again on
    // each resize.
    if (watched == _name && e->type() == QEvent::Resize)
        _elide();
    return Hoverable::eventFilter(watched, e);
}

void ProfileBox::_elide()
{
    const int room = qMax(10, _name->contentsRect().width());
    // Cuts from _fullName, not from the label's present text, so a name shortened earlier grows
    // back when there is more room.
    _name->setText(_name->fontMetrics().elidedText(_fullName, Qt::ElideRight, room));
}

void ProfileBox::paintContent(QPainter& p, qreal highlight)
{
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Brand::color(Brand::line), 1));
    p.setBrush(Brand::color(Brand::surface, highlight));
    p.drawRoundedRect(box, 14, 14);
    if (keyboardFocused())
        paintKeyboardRing(p, QRectF(rect()), 14, highlight);
}

// ---- Sidebar

Sidebar::Sidebar(Services& services, QWidget* parent) : QWidget(parent), _services(services)
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 26, 17, 16); // the right border takes a pixel
    column->setSpacing(4);

    auto* logoRow = new QHBoxLayout;
    logoRow->setContentsMargins(10, 0, 0, 0);
    logoRow->addWidget(new BrandLogo(84));
    logoRow->addStretch(1);
    column->addLayout(logoRow);
    column->addSpacing(26);

    const QList<SectionEntry>& all = sections();
    for (int i = 0; i < all.size(); ++i) {
        auto* item = new NavItem(all[i].icon, all[i].label);
        item->setObjectName(QStringLiteral("navItem%1").arg(i));
        // The index is captured by value, so each entry reports its own position in sections().
        connect(item, &Hoverable::tapped, this, [this, item, i] {
            // The keyboard follows a click here, or the entry it was left on
            // would keep its highlight beside the new current one.
            item->setFocus(Qt::MouseFocusReason);
            emit sectionChosen(i);
        });
        _items << item;
        column->addWidget(item);
        // The multi-screen entry sits where "Eventos" is, shown or not.
        if (i == int(SectionId::Events)) {
            _multi = new NavItem(Icon::gridView, QStringLiteral("Multipantalla"));
            _multi->setObjectName(QStringLiteral("multiScreenItem"));
            // Opens a page over the shell; it is never the current entry.
            connect(_multi, &Hoverable::tapped, this, &Sidebar::multiScreenChosen);
            column->addWidget(_multi);
        }
    }
    column->addStretch(1);

    _refreshNotice = new QWidget;
    _refreshNotice->setObjectName(QStringLiteral("refreshNotice"));
    auto* noticeRow = new QHBoxLayout(_refreshNotice);
    noticeRow->setContentsMargins(10, 0, 4, 8);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(new CircularSpinner(14, 2));
    noticeRow->addWidget(mutedLabel(QStringLiteral("Actualizando contenido..."), Brand::TextPx::caption), 1);
    column->addWidget(_refreshNotice);

    _profile = new ProfileBox(services.images);
    connect(_profile, &Hoverable::tapped, this, &Sidebar::profileChosen);
    column->addWidget(_profile);
}

void Sidebar::refresh(int current)
{
    const ProfileStore& store = _services.profiles;
    const bool kid = store.currentKid();
    for (int i = 0; i < _items.size(); ++i) {
        // Visibility is set before the current state, because setCurrent() animates only visible
        // entries.
        _items[i]->setVisible(!kid || shownToKids(i));
        _items[i]->setCurrent(i == current);
    }
    _refreshNotice->setVisible(_services.catalog.refreshing());
    // Without a profile id of at least 1 the box is hidden and not filled; it keeps its previous
    // contents until a profile is set.
    const bool hasProfile = store.currentId() >= 1;
    _profile->setVisible(hasProfile);
    if (hasProfile)
        _profile->set(store);
}

QList<QWidget*> Sidebar::focusOrder() const
{
    QList<QWidget*> order;
    const auto add = [&order](QWidget* w) {
        // isVisibleTo() asks only whether the widget itself was hidden, so the order is right even
        // while the sidebar or its window isn't on screen.
        if (w && w->isVisibleTo(w->parentWidget()) && w->isEnabled())
            order << w;
    };
    for (int i = 0; i < _items.size(); ++i) {
        add(_items[i]);
        if (i == int(SectionId::Events))
            add(_multi);
    }
    add(_profile);
    return order;
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::panel));
    // The line takes the last pixel column, x = 231. The rows end before the 17 px right margin,
    // so none of them covers it.
    p.fillRect(QRect(width() - 1, 0, 1, height()), Brand::color(Brand::line));
}

void Sidebar::keyPressEvent(QKeyEvent* e)
{
    // Keys get here when the focused entry leaves them unhandled and they pass up to its parent.
    // Only Right without modifiers leaves for the content.
    if (e->key() == Qt::Key_Right && e->modifiers() == Qt::NoModifier) {
        emit contentWanted();
        e->accept();
        return;
    }
    if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) {
        QWidget::keyPressEvent(e);
        return;
    }
    const QList<QWidget*> order = focusOrder();
    if (order.isEmpty()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Gives -1 when the focus is on none of the listed widgets; then either arrow goes to the
    // first one.
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    qsizetype next = 0;
    // Movement stops at both ends instead of wrapping: with five widgets, Down on index 4 gives 5,
    // which is clamped back to 4.
    if (at >= 0)
        next = qBound<qsizetype>(0, at + (e->key() == Qt::Key_Down ? 1 : -1), order.size() - 1);
    // Only the focus moves; the section stays until the entry is tapped. The Tab reason marks this
    // as keyboard focus, unlike the mouse reason given after a click.
    order[next]->setFocus(Qt::TabFocusReason);
    e->accept();
}

} // namespace shell
