#pragma once
// A picture of what was on screen, laid over its successor and faded out: the
// cross-fade of every view switch. It ignores the mouse and deletes itself
// when done.
#include <QPixmap>
#include <QWidget>

class FadeOverlay final : public QWidget {
    Q_OBJECT
public:
    // Covers parent from now, at full opacity, and fades out over ms.
    FadeOverlay(QPixmap picture, int ms, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap _picture;
    qreal _opacity = 1.0;
};
