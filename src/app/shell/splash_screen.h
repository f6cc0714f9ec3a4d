#pragma once
// The brand splash: the logo and an indeterminate bar on a violet glow. The
// group fades and grows in once; a splash that continues an earlier one
// (intro false) starts fully shown.
#include "ui/fade_switcher.h"

#include <QPixmap>
#include <QWidget>

class FrameTicker;
class QVariantAnimation;

class SplashScreen final : public QWidget, public SnapshotSource {
    Q_OBJECT
public:
    explicit SplashScreen(bool intro = true, QWidget* parent = nullptr);

    [[nodiscard]] qreal introProgress() const { return _intro; }

    // Its background with the group drawn on it: no new window-sized picture.
    [[nodiscard]] QPixmap takeSnapshot() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    [[nodiscard]] QRectF _groupRect() const;
    void _paintGroup(QPainter& p) const;

    qreal _intro = 1.0; // eased 0..1
    QVariantAnimation* _introAnim = nullptr;
    FrameTicker* _ticker;
    QPixmap _background;
};
