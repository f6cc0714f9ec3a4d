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

    // Takes ownership of view; fadeMs 0 switches at once.
    void setView(QWidget* view, int fadeMs);
    [[nodiscard]] QWidget* view() const { return _view; }
    [[nodiscard]] bool fading() const;
    // The nearest switcher above `widget` that is fading it in; null when none is.
    [[nodiscard]] static FadeSwitcher* fadingAbove(const QWidget* widget);

signals:
    // The last fade started has ended (or was cut short): the view shows alone.
    void settled();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // The old view as it shows, with any fade still running over it.
    [[nodiscard]] QPixmap _picture();

    QPointer<QWidget> _view;
    QPointer<QWidget> _overlay;
};
