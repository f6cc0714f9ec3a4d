/*
 * Lays out a title page as overlapping layers (backdrop, transparent scroll area, back button) and
 * sizes them by hand in resizeEvent. Derived pages fill the scroll area through setContent,
 * posterAndTitle and addButtons. Closing, by button or key, goes through the Navigator that holds
 * the page. showEvent starts a clock that eventFilter reads to discard the second half of the
 * double click that opened the page.
 */
#include "frame/detail_page.h"

#include "frame/navigator.h"
#include "ui/backdrop.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

DetailPage::DetailPage(ImageCache* images, QWidget* parent)
    : QWidget(parent), _backdrop(new Backdrop(images, {}, this)), _scroll(new QScrollArea(this)),
      _back(new IconButton(Icon::arrowBack, 44, this))
{
    fillWithBackground(this);
    setUpVerticalScroll(_scroll);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);

    _back->setToolTip(QStringLiteral("Volver"));
    guardDoubleClick(_back);
    _back->raise();
    connect(_back, &QAbstractButton::clicked, this, [this] { closePage(); });
}

DetailPage::~DetailPage() = default;

// The scroll area takes ownership, and setWidget turns the content's background filling on, so it
// has to be turned off afterwards.
void DetailPage::setContent(QWidget* content)
{
    _scroll->setWidget(content);
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
}

// The column is returned without being placed in `row`; the caller must add it.
QVBoxLayout* DetailPage::posterAndTitle(QHBoxLayout* row, NetImage* poster, QSize posterSize, QLabel* title,
                                        int textWidth)
{
    row->setSpacing(36);
    poster->setFixedSize(posterSize);
    poster->setDecodeWidth(posterSize.width() * 2);
    poster->setCornerRadius(14);
    row->addWidget(poster, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    title->setWordWrap(true);
    title->setMaximumWidth(textWidth);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);
    return column;
}

void DetailPage::addButtons(QVBoxLayout* column, const QList<BrandButton*>& buttons, int textWidth)
{
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 12, 12);
    flow->setContentsMargins(0, 8, 0, 0);
    for (BrandButton* b : buttons) {
        b->setFocusPolicy(Qt::StrongFocus);
        guardDoubleClick(b);
        flow->addWidget(b);
    }
    row->setMaximumWidth(textWidth);
    column->addWidget(row);
}

void DetailPage::guardDoubleClick(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool DetailPage::onTop() const
{
    Navigator* navigator = Navigator::of(this);
    return navigator && navigator->top() == this;
}

// The navigator deletes the page later, not inside pop, so the calling handler can still finish.
// Pages stacked above this one go with it.
void DetailPage::closePage()
{
    if (Navigator* navigator = Navigator::of(this))
        navigator->pop(this);
}

QLabel* DetailPage::textLabel(qreal px, int weight, QRgb color)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(brandFont(px, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Brand::color(color));
    label->setPalette(palette);
    return label;
}

void DetailPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _backdrop->setGeometry(rect());
    _scroll->setGeometry(rect());
    _back->move(16, 16);
    _back->raise();
}

// The clock starts on the first show alone, so a page uncovered again is not guarded.
void DetailPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!_shown.isValid())
        _shown.start();
}

// Sees the events of widgets given to guardDoubleClick. With an interval of 400 ms, a double click
// 150 ms after the first show is dropped together with its release; one at 600 ms passes through.
bool DetailPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && _shown.isValid() &&
        _shown.elapsed() < QApplication::doubleClickInterval()) {
        // The second press already went in: take it back before its release clicks.
        if (auto* button = qobject_cast<QAbstractButton*>(watched))
            button->setDown(false);
        // A QPointer, so a widget deleted before the release leaves nothing to match.
        _swallowRelease = watched;
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && _swallowRelease && watched == _swallowRelease) {
        _swallowRelease = nullptr;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DetailPage::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        e->accept();
        closePage();
        return;
    }
    QWidget::keyPressEvent(e);
}
