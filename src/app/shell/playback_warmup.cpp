#include "shell/playback_warmup.h"

#include "core/motor.h"
#include "ui/video_surface.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

class Warmup final : public QObject {
public:
    explicit Warmup(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        // Moves made up by the toolkit (a widget appearing under the pointer) are no sign of a user.
        if (event->type() == QEvent::MouseMove && !event->spontaneous())
            return false;
        qApp->removeEventFilter(this);
        VideoSurface::probeRenderer();
        Player::prepare();
        deleteLater();
        return false;
    }
};

} // namespace

void warmPlaybackOnFirstInput(QObject* owner)
{
    new Warmup(owner);
}
