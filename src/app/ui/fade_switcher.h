#pragma once
// Shows one view filling the widget and cross-fades when it is replaced: the
// old view's last picture fades out over the new view. The replaced view is
// hidden at once and deleted later, so it may be replaced from inside one of
// its own event handlers.
#include <QPointer>
#include <QWidget>

class FadeSwitcher final : public QWidget {
    Q_OBJECT
public:
    explicit FadeSwitcher(QWidget* parent = nullptr);

    // Takes ownership of view; fadeMs 0 switches at once.
    void setView(QWidget* view, int fadeMs);
    [[nodiscard]] QWidget* view() const { return _view; }
    [[nodiscard]] bool fading() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<QWidget> _view;
    QPointer<QWidget> _overlay;
};
