#pragma once
// The brand splash: the logo and an indeterminate bar on a violet glow. The
// group fades and grows in once, over the full intro or, once a start turns
// out to have everything at hand, the quick one; a splash that continues an
// earlier one (intro false) starts fully shown.
#include "ui/fade_switcher.h"

#include <QPixmap>
#include <QWidget>

class FrameTicker;
class QVariantAnimation;

class SplashScreen final : public QWidget, public SnapshotSource {
    Q_OBJECT
public:
    // Long enough for the logo to be seen coming in, short enough that a
    // start with everything ready is not held by it.
    static constexpr int quickIntroMs = 450;

    explicit SplashScreen(bool intro = true, QWidget* parent = nullptr);

    [[nodiscard]] qreal introProgress() const { return _intro; }
    // Plays the rest of the intro as if it had lasted quickIntroMs from the
    // start, with no jump in what shows.
    void quickenIntro();

    // Its background with the group drawn on it: no new window-sized picture.
    [[nodiscard]] QPixmap takeSnapshot() override;

signals:
    // The intro has begun with the first picture of the splash.
    void introStarted();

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
