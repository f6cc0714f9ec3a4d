/*
 * Builds and paints the widgets that lie over the player's picture. The page pushes state in
 * (texts, guide entries, rows, the playing index) and hears back through signals; nothing here
 * opens or closes a stream. The banner picks its programmes with player::onAir at the moment it is
 * shown, so it must be shown again to move on. The channel list is virtual: paintEvent draws the
 * rows in the visible range from _rows and keeps logo slots for those rows alone, while _wantRows
 * tells NowNext which channels need their current programme. Row geometry is plain arithmetic on
 * rowHeight and the scroll bar's value, and painting and hit testing must agree on it.
 */
#include "pages/player/player_overlays.h"

#include "core/display_text.h"
#include "core/now_next.h"
#include "ui/channel_list.h"

#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/cards.h"
#include "ui/common.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The theme's fonts are sized in pixels, so sizes here are pixels too.
QLabel* line(QWidget* parent, const QString& colour, int pxDelta = 0, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // guide titles come from the server
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    label->setFont(brandFont(Brand::TextPx::body + pxDelta, bold ? QFont::Bold : QFont::Normal));
    // With an ignored width a long title is cut at the label's edge instead of asking the layout
    // for more room.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QString muted()
{
    return cssColor(Brand::muted);
}

QString clockOf(const QDateTime& t)
{
    return clockText(t);
}

} // namespace

namespace player {

std::pair<int, int> onAir(const QList<EpgEntry>& epg, const QDateTime& now)
{
    // The start counts and the stop does not: with 20:00–21:00 and 21:00–22:00 listed, 21:00 sharp
    // gives {1, -1}. A time in a gap between entries gives {-1, -1} even if later ones exist. The
    // second index is simply the following entry in the list, so the order of the guide matters.
    for (int i = 0; i < epg.size(); ++i)
        if (epg[i].start <= now && epg[i].stop > now)
            return {i, i + 1 < epg.size() ? i + 1 : -1};
    return {-1, -1};
}

} // namespace player

// ---- banner

ChannelBanner::ChannelBanner(ImageCache* images, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(boxWidth);
    // Clicks and moves over the banner go to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    _logo = new ChannelLogo(images, QString(), QString(), 64, this);
    row->addWidget(_logo, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    row->addLayout(column, 1);
    _name = line(this, cssColor(Brand::text), 4, true);
    _none = line(this, muted());
    _none->setText(QStringLiteral("Sin guía disponible"));
    _now = line(this, cssColor(Brand::text));
    _times = new QWidget(this);
    auto* times = new QHBoxLayout(_times);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(8);
    _from = line(_times, muted(), -2);
    // line() ignores a label's width, which beside the stretched strip would squeeze the time to
    // nothing; both times take their natural width back.
    _from->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _progress = new ProgressStrip(0, _times);
    _to = line(_times, muted(), -2);
    _to->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    times->addWidget(_from);
    times->addWidget(_progress, 1, Qt::AlignVCenter);
    times->addWidget(_to);
    _next = line(this, muted());
    _hint = line(this, muted(), -2);
    _hint->setText(QStringLiteral("↑ ↓ cambiar canal  ·  L lista de canales"));
    for (QWidget* w : {static_cast<QWidget*>(_name), static_cast<QWidget*>(_none), static_cast<QWidget*>(_now), _times,
                       static_cast<QWidget*>(_next), static_cast<QWidget*>(_hint)})
        column->addWidget(w);
}

void ChannelBanner::show(const QString& logo, int number, const QString& title, const QList<EpgEntry>& epg,
                         const QDateTime& now)
{
    _logo->setChannel(logo, title);
    // A number below 1 means the channel has none. The title is inserted last, so a "%1" inside it
    // is not taken for a placeholder.
    _name->setText(number >= 1 ? QStringLiteral("%1  %2").arg(number).arg(title) : title);
    const auto [current, next] = player::onAir(epg, now);
    // onAir gives a next entry only together with a current one, so the "no guide" line never
    // appears beside "Después".
    _none->setVisible(current < 0);
    _now->setVisible(current >= 0);
    _times->setVisible(current >= 0);
    _next->setVisible(next >= 0);
    if (current >= 0) {
        const EpgEntry& e = epg[current];
        _now->setText(QStringLiteral("Ahora: %1").arg(e.title));
        _from->setText(clockOf(e.start));
        _to->setText(clockOf(e.stop));
        _progress->setValue(e.progress(now));
    }
    if (next >= 0)
        _next->setText(QStringLiteral("Después: %1").arg(epg[next].title));
    // The guide decides how many lines are visible, so the height has to be worked out again; the
    // width stays fixed.
    adjustSize();
    // The five-argument show hides the base class's by name, hence the qualified call.
    QWidget::show();
}

QStringList ChannelBanner::texts() const
{
    QStringList out;
    // isHidden() tells whether a label itself was hidden, so the answer holds even while the
    // banner is off screen. _from and _to are hidden through their parent _times, which their own
    // flag does not reveal, so that parent is checked too.
    for (QLabel* l : {_name, _none, _now, _from, _to, _next, _hint})
        if (!l->isHidden() && !(l->parentWidget() == _times && _times->isHidden()))
            out << l->text();
    return out;
}

void ChannelBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::panel, 0.92));
    p.drawRoundedRect(QRectF(rect()), Brand::cardRadius, Brand::cardRadius);
}

// ---- when the stream fails

LoadingNote::LoadingNote(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingNote"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 10);
    column->setSpacing(2);
    _name = centredLabel(QString(), Brand::TextPx::lead, QFont::Bold, Brand::text, this);
    _name->setTextFormat(Qt::PlainText); // a channel's name comes from the server
    _status = centredLabel(QString(), Brand::TextPx::field, QFont::Normal, Brand::muted, this);
    column->addWidget(_name);
    column->addWidget(_status);
}

void LoadingNote::setTexts(const QString& name, const QString& status)
{
    _name->setText(name);
    // A hidden label takes no row in the layout, so a note with an empty status shrinks to one
    // line.
    _name->setVisible(!name.isEmpty());
    _status->setText(status);
    _status->setVisible(!status.isEmpty());
}

int LoadingNote::naturalWidth() const
{
    // Each text is measured in its own label's font and the wider one counts; an empty text adds
    // nothing. With a widest text of 200 px the result is 200 + 16 + 16 + 2 = 234, the last 2
    // being slack against rounding. The cap at maxWidth is applied by PlayerScreen::_layout, not
    // here.
    const int text = qMax(_name->fontMetrics().horizontalAdvance(_name->text()),
                          _status->fontMetrics().horizontalAdvance(_status->text()));
    const QMargins m = layout()->contentsMargins();
    return text + m.left() + m.right() + 2;
}

QStringList LoadingNote::texts() const
{
    QStringList out;
    if (!_name->isHidden())
        out << _name->text();
    if (!_status->isHidden())
        out << _status->text();
    return out;
}

void LoadingNote::paintEvent(QPaintEvent*)
{
    // Readable over the frozen picture a reconnect leaves under it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::black, 0.55));
    p.drawRoundedRect(rect(), 10, 10);
}

ErrorView::ErrorView(QWidget* parent)
    : QWidget(parent), _back(new OutlinedButton(QStringLiteral("Volver"))),
      _report(new OutlinedButton(QStringLiteral("Reportar problema"))),
      _retry(new FilledButton(QStringLiteral("Reintentar")))
{
    setObjectName(QStringLiteral("errorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // This stretch and the equal one at the end keep the block centred vertically.
    column->addStretch(1);
    column->addWidget(new IconLabel(Icon::errorOutline, Brand::color(Brand::error), 64, this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    _message = centredLabel(QString(), Brand::TextPx::dialogTitle, QFont::Bold, Brand::text, this);
    column->addWidget(_message);
    column->addSpacing(8);
    column->addWidget(centredLabel(QStringLiteral("Puede ser la señal o tu conexión. Intenta de nuevo en un momento."),
                                   Brand::TextPx::field, QFont::Normal, Brand::muted, this));
    column->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    _back->setGlyph(Icon::arrowBack);
    _report->setGlyph(Icon::flag);
    _retry->setGlyph(Icon::refresh);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(_back), static_cast<QAbstractButton*>(_report),
                               static_cast<QAbstractButton*>(_retry)})
        buttons->addWidget(b);
    buttons->addStretch(1);
    // The buttons were created without a parent; joining their row to this view's layout makes the
    // view their parent and owner.
    column->addLayout(buttons);
    column->addStretch(1);
    connect(_back, &QAbstractButton::clicked, this, &ErrorView::backRequested);
    connect(_report, &QAbstractButton::clicked, this, &ErrorView::reportRequested);
    connect(_retry, &QAbstractButton::clicked, this, &ErrorView::retryRequested);
    // Focusing the view lands on the retry button. While an error is up, PlayerScreen::_shortcut
    // leaves Space, Enter, Tab and the side arrows to the focused button.
    setFocusProxy(_retry);
}

void ErrorView::setMessage(const QString& message)
{
    _message->setText(message);
}

QString ErrorView::message() const
{
    return _message->text();
}

void ErrorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::background, 0.88));
}

// ---- channel list

ChannelListView::ChannelListView(ImageCache* images, QWidget* parent) : VirtualList(0, parent), _images(images)
{
    // Lets the panel's translucent background show between the rows.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(rowHeight / 2);
    _scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
    _scroll->setDuration(250);
    _scroll->setEasingCurve(QEasingCurve::OutCubic);
}

// Defined here because the header only forward-declares ImageSlot, and destroying the unique_ptrs
// in _logos needs the complete type.
ChannelListView::~ChannelListView() = default;

void ChannelListView::setRows(QList<ChannelRow> rows)
{
    _rows = std::move(rows);
    // Slots are keyed by row index, and the indices now stand for other channels. The hover state
    // is dropped for the same reason, and the scroll range follows the new count.
    _logos.clear();
    tracker().reset();
    updateScrollRange();
}

void ChannelListView::setNowNext(NowNext* nowNext)
{
    // Going on with the same source would connect its changed signal a second time.
    if (nowNext == _nowNext)
        return;
    if (_nowNext) {
        // Withdraws this list's request from the source being left. A source already destroyed has
        // cleared the QPointer, so this block is skipped.
        _nowNext->want(this, {});
        disconnect(_nowNext, nullptr, this, nullptr);
    }
    _nowNext = nowNext;
    if (_nowNext)
        connect(_nowNext, &NowNext::changed, viewport(), qOverload<>(&QWidget::update));
    _wantRows();
}

void ChannelListView::_wantRows()
{
    if (!_nowNext)
        return;
    QList<int> ids;
    // A hidden list gets the range {-1, -1}, the loop does not run, and the empty list sent below
    // withdraws the request. With rows 3 to 9 in view, up to seven ids go out; rows without a
    // stream id are passed over.
    const auto [first, last] = isVisible() ? visibleRange() : std::pair{-1, -1};
    for (int i = first; i >= 0 && i <= last; ++i)
        if (_rows[i].streamId)
            ids.append(*_rows[i].streamId);
    _nowNext->want(this, ids);
}

void ChannelListView::viewMoved()
{
    _wantRows();
}

void ChannelListView::showEvent(QShowEvent* event)
{
    // isVisible() already answers true during this event, so _wantRows asks for the rows in view.
    VirtualList::showEvent(event);
    _wantRows();
}

// The list closed: its rows are no longer asked for.
void ChannelListView::hideEvent(QHideEvent* event)
{
    VirtualList::hideEvent(event);
    _wantRows();
}

void ChannelListView::setPlaying(int index)
{
    // Only marks the row; scrolling to it is keepPlayingInView's job, which reads this index and
    // so must be called afterwards.
    _playing = index;
    viewport()->update();
}

void ChannelListView::keepPlayingInView()
{
    QScrollBar* bar = verticalScrollBar();
    // Leaves 200 px of earlier rows above the playing one: row 20 gives 20 * 60 - 200 = 1000. Near
    // either end the clamp wins, as for row 2, whose -80 becomes the bar's minimum.
    const int target = std::clamp(_playing * rowHeight - 200, bar->minimum(), bar->maximum());
    // For a target of 1000, a bar at 700 glides there and one at 500 jumps. The animation is
    // stopped before the jump, or a running one would overwrite the new value.
    if (std::abs(bar->value() - target) > 400) {
        _scroll->stop();
        bar->setValue(target);
        return;
    }
    if (bar->value() == target)
        return;
    // Starts from where the bar stands now, so zapping again in mid-glide changes its course
    // without a leap.
    _scroll->stop();
    _scroll->setStartValue(bar->value());
    _scroll->setEndValue(target);
    _scroll->start();
}

QRect ChannelListView::itemRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // In viewport coordinates: row 5 with the bar at 120 lies at y = 180. A row scrolled out of
    // view still gets a rectangle, outside the viewport.
    return QRect(0, index * rowHeight - verticalScrollBar()->value(), viewport()->width(), rowHeight);
}

int ChannelListView::itemAt(const QPoint& pos) const
{
    // The inverse of itemRect: y = 190 with the bar at 120 gives 310 / 60, row 5. The test for a
    // negative y is needed because integer division rounds towards zero, so -10 at the top would
    // otherwise hit row 0.
    const int row = (pos.y() + verticalScrollBar()->value()) / rowHeight;
    return pos.y() >= 0 && row < count() ? row : -1;
}

std::pair<int, int> ChannelListView::itemsBetween(qreal top, qreal bottom) const
{
    if (count() == 0 || bottom <= top)
        return {-1, -1};
    // Both ends are inclusive. From 120 to 600 gives rows 2 to 10 in a long enough list, although
    // row 10 only begins at the lower edge; one extra row does no harm when painting.
    return {qMax(0, int(top) / rowHeight), qMin(count() - 1, int(bottom) / rowHeight)};
}

void ChannelListView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const auto [first, last] = visibleRange();
    if (first < 0) {
        _logos.clear();
        return;
    }
    // Frees the slots of rows that left the view. erase returns the next valid iterator, which is
    // why the loop header does not advance.
    for (auto it = _logos.begin(); it != _logos.end();)
        it = it->first < first || it->first > last ? _logos.erase(it) : std::next(it);
    const QFont small = brandFont(Brand::TextPx::body - 1);
    for (int i = first; i <= last; ++i) {
        const ChannelRow& row = _rows[i];
        const QRectF box(0, i * rowHeight - offset, viewport()->width(), rowHeight);
        if (i == _playing)
            p.fillRect(box.adjusted(6, 2, -6, -2), Brand::color(Brand::accent, 0.85));
        else if (i == tracker().hovered())
            p.fillRect(box.adjusted(6, 2, -6, -2), Brand::withAlpha(Brand::white, 22));
        // The number's column is reserved even when there is no number, so logos and titles line
        // up across rows.
        const QRectF number(box.left() + 10, box.top(), 40, rowHeight);
        if (row.number >= 1) {
            p.setFont(small);
            p.setPen(i == _playing ? Brand::color(Brand::text) : Brand::color(Brand::muted));
            p.drawText(number, Qt::AlignVCenter | Qt::AlignLeft, QString::number(row.number));
        }
        const QRectF logo(number.right(), box.top() + 10, 40, 40);
        // A row entering the view gets its slot on its first paint. The slot's callback repaints
        // the viewport, and until an image is there ChannelLogo::paint receives a null pointer.
        auto& slot = _logos[i];
        if (!slot)
            slot = std::make_unique<ImageSlot>(_images, [this] { viewport()->update(); });
        slot->show(ChannelLogo::imageSpec(row.logo, 40, devicePixelRatioF()));
        ChannelLogo::paint(p, logo, row.title, slot->image().isNull() ? nullptr : &slot->image());
        // The playing row gives up 44 px on the right for the play icon. In a viewport 380 px wide
        // the text starts at 102 and is 234 px wide there, against 266 in the other rows.
        const qreal right = i == _playing ? box.right() - 44 : box.right() - 12;
        const QRectF text(logo.right() + 12, box.top(), right - logo.right() - 12, rowHeight);
        p.setFont(font());
        p.setPen(Brand::color(Brand::text));
        const NowNext::Programme* on = _nowNext && row.streamId ? _nowNext->onNow(*row.streamId) : nullptr;
        // Without a source, a stream id or a known programme, the title stands alone, centred in
        // the row.
        if (!on) {
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(row.title, Qt::ElideRight, int(text.width())));
        } else {
            const qreal lineHeight = p.fontMetrics().height();
            // Title and programme are centred as one block: if they were 20 and 30 px high, the
            // title would start 5 px below the top of the 60 px row.
            const qreal top = text.center().y() - (lineHeight + ChannelList::onNowHeight()) / 2;
            p.drawText(QRectF(text.left(), top, text.width(), lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(row.title, Qt::ElideRight, int(text.width())));
            // Shortened with the programme line's own font, since the painter still holds the
            // title's font and would measure a different width.
            const QString title =
                QFontMetricsF(ChannelList::onNowFont()).elidedText(on->title, Qt::ElideRight, text.width());
            ChannelList::paintOnNow(p, QRectF(text.left(), top + lineHeight, text.width(), ChannelList::onNowHeight()),
                                    title, on->progress(_nowNext->nowMs()), i == _playing);
        }
        if (i == _playing)
            Icon::paint(p, QRectF(box.right() - 40, box.top() + 18, 24, 24), Icon::playArrow, Brand::color(Brand::text),
                        24);
    }
}

ChannelListPanel::ChannelListPanel(ImageCache* images, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 10, 0);
    auto* title = line(this, cssColor(Brand::text), 4, true);
    title->setText(QStringLiteral("Canales"));
    header->addWidget(title, 1);
    auto* close = new IconButton(Icon::close, 40, this);
    close->setObjectName(QStringLiteral("closeList"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setForeground(Brand::color(Brand::text));
    // The panel does not hide itself: the page clears its open flag and rebuilds, which keeps that
    // flag and the screen in step.
    connect(close, &QAbstractButton::clicked, this, &ChannelListPanel::closeRequested);
    header->addWidget(close);
    column->addLayout(header);
    _view = new ChannelListView(images, this);
    column->addWidget(_view, 1);
}

void ChannelListPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::panel, 0.9));
}
