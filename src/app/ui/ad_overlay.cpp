/*
 * A one-shot timer leads to _show(), which takes the next image, asks the cache for it and arms
 * the timer for the round after. _loaded() then fades the picture in and starts a second timer
 * that fades it out. A round or picture that arrives during a hold leaves just a mark, which
 * setHeld(false) turns into a new _show(). _visible turns false as a fade-out begins, while
 * _opacity still has to run down to 0.
 */
#include "ui/ad_overlay.h"

#include "core/clock.h"
#include "core/image_cache.h"

#include <QPainter>
#include <QVariantAnimation>

#include <utility>

namespace {

int rotationCounter = 0;

} // namespace

AdOverlay::AdOverlay(ImageCache* images, Clock& clock, AdSettings settings, QWidget* parent)
    : QWidget(parent), _images(images), _clock(clock), _settings(std::move(settings)), _anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("adOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    _anim->setDuration(fadeMs);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _opacity = v.toReal();
        update();
    });
    _schedule(true);
}

// Defined here because the header only forward-declares the timer and ticket types, and their
// unique_ptrs need the complete types to delete them.
AdOverlay::~AdOverlay() = default;

int AdOverlay::rotation()
{
    return rotationCounter;
}

void AdOverlay::setSettings(AdSettings settings)
{
    const bool switched = settings.switchedOn != _settings.switchedOn;
    _settings = std::move(settings);
    if (switched)
        _schedule(true);
    update();
}

void AdOverlay::setHeld(bool held)
{
    if (held == _held)
        return;
    _held = held;
    if (held) {
        // Gone at once: a fade would still draw it over what must be read.
        _hideTimer.reset();
        // Stopped before the opacity is cleared, or a running fade would write its next value over
        // the 0.
        _anim->stop();
        _opacity = 0;
        _visible = false;
        update();
    } else if (std::exchange(_dueWhileHeld, false)) {
        _show();
    }
}

void AdOverlay::_schedule(bool first)
{
    _scheduleTimer.reset();
    if (_settings.enabled()) {
        const int ms = first ? _settings.firstDelaySeconds * 1000 : _settings.everyMinutes * 60'000;
        _scheduleTimer = _clock.start(ms, false, [this] { _show(); });
    } else if (_visible) {
        _visible = false;
        _fade(false);
    }
}

void AdOverlay::_show()
{
    // A cycle ended by a change of the images starts again only with a
    // switch or a new channel.
    if (!_settings.enabled())
        return;
    if (_held) {
        // Returns without arming the next round, so the cycle rests until the release calls
        // _show() again.
        _dueWhileHeld = true;
        return;
    }
    // With three images and the counter at 4 this takes index 1. The list must not be empty here,
    // as a modulo by zero is undefined.
    const QString url = _settings.images.at(rotationCounter % _settings.images.size());
    ++rotationCounter;
    if (_images) {
        ImageSpec spec;
        spec.url = url;
        _ticket = std::make_unique<ImageTicket>(_images->fetch(spec, [this, url](const QImage& image) {
            // A picture that did not come skips this round.
            if (!image.isNull())
                _loaded(url, image);
        }));
    }
    _schedule(false);
}

void AdOverlay::_loaded(const QString& url, const QImage& image)
{
    if (_held) {
        _dueWhileHeld = true;
        return;
    }
    _current = url;
    _image = image;
    _visible = true;
    _fade(true);
    _hideTimer = _clock.start(_settings.showSeconds * 1000, false, [this] {
        _visible = false;
        _fade(false);
    });
}

void AdOverlay::_fade(bool in)
{
    // Starts from the opacity reached so far, so a fade that interrupts another one goes on
    // without a jump.
    _anim->stop();
    _anim->setStartValue(_opacity);
    _anim->setEndValue(in ? 1.0 : 0.0);
    _anim->start();
}

QRect AdOverlay::imageRect() const
{
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const qreal w = width(), h = height();
    const qreal margin = 0.02 * w;
    // In a widget of 1000 by 500 at 20 percent the box is 200 by 300. A 400 by 200 image becomes
    // 200 by 100 and, at the bottom right, lands at x 780, y 340.
    QSizeF box(w * _settings.sizePercent / 100.0, 0.6 * h);
    const QSizeF picture = QSizeF(_image.size()).scaled(box, Qt::KeepAspectRatio);
    const qreal x = _settings.left() ? margin : w - margin - picture.width();
    const qreal y = _settings.top() ? margin : h - margin - 40 - picture.height();
    return QRectF(QPointF(x, y), picture).toRect();
}

void AdOverlay::paintEvent(QPaintEvent*)
{
    if (_image.isNull() || _opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(_opacity);
    p.drawImage(imageRect(), _image);
}
