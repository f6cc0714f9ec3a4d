#pragma once
// The window's page stack: a base view (the start-up router) and the pages
// pushed over it (the pushed profiles page, the player, details...). Each
// page fills the window and hides what is under it; the top one has the
// keyboard, and when a page leaves the keyboard goes back to what had it
// when the page came. Pushing and popping cross-fade.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorofwd.h>

class Navigator final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeMs = 250;

    // Takes ownership of base.
    explicit Navigator(QWidget* base, QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator holding w, or null.
    [[nodiscard]] static Navigator* of(const QWidget* w);

    // Takes ownership of page and shows it over everything; fadeMs 0 at once.
    void push(QWidget* page, int fadeMs = Navigator::fadeMs);
    // Removes page and every page over it (the top page when null); they are
    // hidden at once and deleted later, so a page may pop itself from one of
    // its own handlers. Nothing when page is not on the stack.
    void pop(QWidget* page = nullptr, int fadeMs = Navigator::fadeMs);
    // Every page, at once (signing out).
    void popAll();

    // Completes when page has left the stack (popped or destroyed); at once
    // when it is not on it.
    [[nodiscard]] QCoro::Task<void> closed(QWidget* page);

    [[nodiscard]] QWidget* base() const { return _base; }
    [[nodiscard]] QWidget* top() const;
    [[nodiscard]] int depth() const { return int(_pages.size()); }
    [[nodiscard]] bool contains(const QWidget* page) const;

signals:
    // page is off the stack; it is deleted later.
    void popped(QWidget* page);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void _remove(qsizetype from, int fadeMs);
    // The keyboard to `opener` (what had it when the lowest page that left
    // was pushed) when it is still there to take it, else to the top.
    void _focusTop(QWidget* opener = nullptr);

    QWidget* _base;
    QList<QPointer<QWidget>> _pages;
    // What had the keyboard when each page was pushed, by the same index.
    QList<QPointer<QWidget>> _openers;
};
