#pragma once
// Shows one view filling the widget and cross-fades when it is replaced: the
// old view's last picture fades out over the new view. The replaced view is
// hidden at once and deleted later, so it may be replaced from inside one of
// its own event handlers.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// A view that can hand over a picture of itself more cheaply than a grab,
// which fills and paints a new window-sized picture (most of its cost is the
// fresh memory). Asked only when the view is being replaced, so it may give
// up what it used to paint.
class SnapshotSource {
public:
    virtual ~SnapshotSource() = default;
    // The view as it shows now, at its size; null when it has none.
    [[nodiscard]] virtual QPixmap takeSnapshot() = 0;

protected:
    SnapshotSource() = default;
    SnapshotSource(const SnapshotSource&) = default;
    SnapshotSource& operator=(const SnapshotSource&) = default;
};

class FadeSwitcher final : public QWidget {
    Q_OBJECT
public:
    explicit FadeSwitcher(QWidget* parent = nullptr);
    ~FadeSwitcher() override;

    // Takes ownership of view; fadeMs 0 switches at once. Drops a view still
    // being staged.
    void setView(QWidget* view, int fadeMs);
    // Takes ownership of view and fades it in as setView does, but only once
    // its first frame is cheap: from the next turn on it is laid out at this
    // switcher's size beneath the current view, which must paint opaquely so
    // none of it reaches the screen, and painted off screen a few widgets a
    // turn, filling the caches that frame would otherwise fill all at once.
    // Beneath a view that is not opaque the switch comes on the next turn.
    // A later stage or setView drops a view still being staged.
    void stage(QWidget* view, int fadeMs);
    [[nodiscard]] QWidget* view() const { return _view; }
    // Staging or fading a view in.
    [[nodiscard]] bool fading() const;
    // The nearest switcher above `widget` that is bringing it in; null when none is.
    [[nodiscard]] static FadeSwitcher* fadingAbove(const QWidget* widget);

signals:
    // The last fade started has ended (or was cut short): the view shows alone.
    void settled();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // The old view as it shows, with any fade still running over it.
    [[nodiscard]] QPixmap _picture();
    void _stageNow(QWidget* view, int fadeMs);
    void _dropStaged();

    QPointer<QWidget> _view;
    QPointer<QWidget> _staged;
    QPointer<QWidget> _overlay;
};
