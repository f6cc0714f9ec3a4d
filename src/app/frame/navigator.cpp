/*
 * Keeps a stack of full-size pages over a base widget, hiding what a new page covers but leaving
 * it alive. `_pages` and `_openers` run in parallel, so push and the removals change both at the
 * same index. Pages leave through _remove, or through the destroyed handler set in push when
 * something else deletes them; both emit popped, uncover what is below and settle the focus.
 * closed() lets a coroutine wait for that end.
 */
#include "frame/navigator.h"

#include "ui/fade_overlay.h"

#include <QApplication>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

Navigator::Navigator(QWidget* base, QWidget* parent) : QWidget(parent), _base(base)
{
    base->setParent(this);
    base->setGeometry(rect());
    base->show();
}

Navigator::~Navigator()
{
    // The pages die with the navigator as its children; by then nothing of
    // it may be touched from their ends.
    for (const QPointer<QWidget>& p : std::as_const(_pages)) {
        if (p)
            p->disconnect(this);
    }
    _pages.clear();
}

Navigator* Navigator::of(const QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* n = qobject_cast<Navigator*>(p))
            return n;
    }
    return nullptr;
}

// Skips entries whose page has been deleted but not yet taken off the list.
QWidget* Navigator::top() const
{
    for (qsizetype i = _pages.size() - 1; i >= 0; --i) {
        if (_pages[i])
            return _pages[i];
    }
    return nullptr;
}

bool Navigator::contains(const QWidget* page) const
{
    return page && std::any_of(_pages.begin(), _pages.end(), [page](const QPointer<QWidget>& p) { return p == page; });
}

void Navigator::push(QWidget* page, int fadeMs)
{
    QPixmap picture;
    const bool fade = fadeMs > 0 && isVisible() && width() > 0 && height() > 0;
    if (fade)
        picture = grab();
    QWidget* below = top() ? top() : _base;
    // Read now, because hiding the covered page further down can take the focus away.
    QWidget* opener = QApplication::focusWidget();
    page->setParent(this);
    page->setGeometry(rect());
    _pages.append(page);
    _openers.append(opener && isAncestorOf(opener) ? opener : nullptr);
    // A page that goes away by itself (deleted by its owner) leaves the stack too.
    connect(page, &QObject::destroyed, this, [this, page] {
        // The pointer may not be cleared yet: a widget announces its end first.
        const auto gone = [page](const QPointer<QWidget>& p) { return p.isNull() || p.data() == page; };
        const auto at = std::find_if(_pages.begin(), _pages.end(), gone);
        if (at == _pages.end())
            return;
        const qsizetype index = at - _pages.begin();
        QPointer<QWidget> opener = _openers.value(index);
        _pages.removeAt(index);
        _openers.removeAt(index);
        for (qsizetype i = _pages.size() - 1; i >= 0; --i) {
            if (_pages[i].isNull()) {
                _pages.removeAt(i);
                _openers.removeAt(i);
            }
        }
        // The page is being destroyed here, so listeners may compare the pointer but not use it.
        emit popped(page);
        if (QWidget* t = top())
            t->show();
        else
            _base->show();
        // Equal when the lost page was the last: of three pages, losing the third gives index 2
        // and size 2, and focus returns to its opener. Losing the second gives 1 and 2, and no
        // opener is passed.
        _focusTop(index == _pages.size() ? opener.data() : nullptr);
    });
    page->show();
    page->raise();
    // What is covered stays alive with its state but is not painted.
    below->hide();
    if (fade)
        new FadeOverlay(picture, fadeMs, this);
    _focusTop();
}

void Navigator::pop(QWidget* page, int fadeMs)
{
    if (!page)
        page = top();
    // On an empty stack `page` is still null, and indexOf could match an entry already cleared,
    // hence both tests.
    const qsizetype at = _pages.indexOf(page);
    if (!page || at < 0)
        return;
    _remove(at, fadeMs);
}

void Navigator::popAll()
{
    if (!_pages.isEmpty())
        _remove(0, 0);
}

// Removes `from` and everything above it. With A, B, C and `from` 1, the stack is cut to A first,
// so listeners of popped already see the new one; then C and B go, and focus returns to what
// opened B.
void Navigator::_remove(qsizetype from, int fadeMs)
{
    QPixmap picture;
    const bool fade = fadeMs > 0 && isVisible() && width() > 0 && height() > 0;
    if (fade)
        picture = grab();
    const QList<QPointer<QWidget>> gone = _pages.mid(from);
    const QPointer<QWidget> opener = _openers.value(from);
    _pages.resize(from);
    _openers.resize(from);
    QWidget* now = top() ? top() : _base;
    now->setGeometry(rect());
    now->show();
    for (qsizetype i = gone.size() - 1; i >= 0; --i) {
        QWidget* page = gone[i];
        if (!page)
            continue;
        // The page is off the list already; its destroyed handler could otherwise take another
        // page's null entry for it.
        page->disconnect(this);
        page->hide();
        page->deleteLater();
        emit popped(page);
    }
    if (fade)
        new FadeOverlay(picture, fadeMs, this);
    _focusTop(opener);
}

void Navigator::_focusTop(QWidget* opener)
{
    QWidget* t = top() ? top() : _base;
    if (opener && opener->isVisible() && opener->isEnabled() && t->isAncestorOf(opener)) {
        opener->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The page's own focus choice (a field, a list) wins over the page itself.
    if (QWidget* inside = t->focusWidget(); inside && inside->isVisible())
        inside->setFocus(Qt::OtherFocusReason);
    else
        t->setFocus(Qt::OtherFocusReason);
}

namespace {

// Wakes one waiter, always from the event loop: never from inside a page's
// destructor or the navigator's own bookkeeping.
class CloseWaiter final : public QObject {
    Q_OBJECT
public:
    void wake() { QMetaObject::invokeMethod(this, &CloseWaiter::done, Qt::QueuedConnection); }
signals:
    void done();
};

} // namespace

// Returns at once for a page not on the stack. Both signals are needed: popped comes at the pop,
// before the deferred deletion, and destroyed covers the navigator's own end, when popped is not
// emitted.
QCoro::Task<void> Navigator::closed(QWidget* page)
{
    if (!contains(page))
        co_return;
    CloseWaiter waiter;
    connect(this, &Navigator::popped, &waiter, [&waiter, page](QWidget* gone) {
        if (gone == page)
            waiter.wake();
    });
    connect(page, &QObject::destroyed, &waiter, &CloseWaiter::wake);
    co_await qCoro(&waiter, &CloseWaiter::done);
}

void Navigator::resizeEvent(QResizeEvent*)
{
    _base->setGeometry(rect());
    // Hidden pages are resized too, so they fit when uncovered.
    for (const QPointer<QWidget>& p : std::as_const(_pages)) {
        if (p)
            p->setGeometry(rect());
    }
}

#include "navigator.moc"
