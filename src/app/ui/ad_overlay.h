#pragma once
// Advertising images over live TV: after a first delay an image fades in at a
// corner of the picture, stays, fades out, and the next one comes every few
// minutes, rotating through the images with one counter for the whole
// process. It takes no clicks: they reach the picture below. Make a new one
// for every channel tuned (each waits the first delay again).
#include "core/ads.h"

#include <QImage>
#include <QWidget>

#include <memory>

class Clock;
class ImageCache;
class ImageTicket;
class QVariantAnimation;
class TimerHandle;

class AdOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeMs = 400;

    AdOverlay(ImageCache* images, Clock& clock, AdSettings settings, QWidget* parent = nullptr);
    ~AdOverlay() override;

    // A switch on or off starts the schedule again (on: the first delay
    // again; off: the image fades out); other changes count from the next
    // show or paint.
    void setSettings(AdSettings settings);
    // Held while what lies under it must be seen alone (a dead channel, an
    // error): the image goes at once, and a show that comes due meanwhile
    // waits for the release, then comes at once.
    void setHeld(bool held);
    [[nodiscard]] bool held() const { return _held; }

    [[nodiscard]] const AdSettings& settings() const { return _settings; }
    [[nodiscard]] bool imageShown() const { return _visible; }
    [[nodiscard]] const QString& currentImage() const { return _current; }
    // Where the image is drawn, in this widget; empty before the first one.
    [[nodiscard]] QRect imageRect() const;
    // Shows so far by every overlay of the process.
    [[nodiscard]] static int rotation();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _schedule(bool first);
    void _show();
    void _loaded(const QString& url, const QImage& image);
    void _fade(bool in);

    ImageCache* _images;
    Clock& _clock;
    AdSettings _settings;
    std::unique_ptr<TimerHandle> _scheduleTimer;
    std::unique_ptr<TimerHandle> _hideTimer;
    std::unique_ptr<ImageTicket> _ticket;
    QString _current;
    QImage _image;
    bool _visible = false;
    bool _held = false;
    bool _dueWhileHeld = false;
    qreal _opacity = 0;
    QVariantAnimation* _anim;
};
