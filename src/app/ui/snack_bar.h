#pragma once
// A short message over the bottom of the window that goes away by itself.
// One at a time per window: a new message replaces the one shown.
#include <QWidget>

class QTimer;
class QVariantAnimation;

class SnackBar final : public QWidget {
    Q_OBJECT
public:
    // window: any widget of the window the message belongs to.
    static SnackBar* show(QWidget* window, const QString& text);

    [[nodiscard]] const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBar(QWidget* window);
    void _setText(const QString& text);
    void _place();
    void _dismiss();

    QString _text;
    qreal _shown = 0;
    QTimer* _timer;
    QVariantAnimation* _anim;
};
