/*
 * Shows a Player's mpv video in a widget, through OpenGL where a graphics processor draws it and
 * through pictures rendered in memory otherwise. create() picks between the two surfaces by a
 * renderer check made once and kept for the process, which probeRenderer() can start early on a
 * worker thread. In both surfaces mpv's update callback only queues a call to the UI thread, which
 * asks mpv what changed and schedules a repaint. The mpv render context has to be freed before the
 * player's handle goes, so both surfaces listen for the player's aboutToBeDestroyed and
 * retirePlayer() deletes the surface first.
 */
#include "ui/video_surface.h"

#include "core/motor.h"
#include "core/platform/keep_awake.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOffscreenSurface>
#include <QOpenGLFunctions>
#include <QPainter>

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// mpv looks up its OpenGL functions through this while the render context is being created. It
// asks whichever context is current on the calling thread, so it yields null when none is;
// initializeGL() runs with the widget's own context current.
void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

std::unique_ptr<KeepAwake> orPlatform(std::unique_ptr<KeepAwake> keepAwake)
{
    return keepAwake ? std::move(keepAwake) : KeepAwake::create();
}

template <class Surface> void holdWhilePlaying(Surface* surface, Player* player, KeepAwake* awake)
{
    // The signal reports changes only, so the state is also read once here: a player already
    // playing when the surface is made would otherwise not be held awake until its next change.
    if (!player)
        return;
    QObject::connect(player, &Player::playingChanged, surface, [awake](bool playing) { awake->setHeld(playing); });
    awake->setHeld(player->isPlaying());
}

} // namespace

VideoSurface::VideoSurface(Player* player, QWidget* parent, std::unique_ptr<KeepAwake> keepAwake)
    : QOpenGLWidget(parent), _player(player), _awake(orPlatform(std::move(keepAwake)))
{
    holdWhilePlaying(this, player, _awake.get());
    // The hold bridges the time until Qt calls initializeGL(), which releases it once it has tried
    // to make the render context. The destructor releases it too, for a widget that is destroyed
    // without having been initialised.
    if (player && player->handle())
        player->holdForSurface(true);
    if (player)
        connect(player, &Player::aboutToBeDestroyed, this, &VideoSurface::_contextGone);
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (_render)
            mpv_render_context_report_swap(_render);
    });
}

VideoSurface::~VideoSurface()
{
    if (_player)
        _player->holdForSurface(false);
    _contextGone();
    // QOpenGLWidget's destructor destroys the context after this one ends,
    // when this is no VideoSurface any more.
    if (QOpenGLContext* own = context())
        disconnect(own, nullptr, this, nullptr);
}

void VideoSurface::_contextGone()
{
    if (!_render)
        return;
    // An OpenGL render context must be freed with its GL context current. With _render null again,
    // a later initializeGL() can build a new one, as happens after a move to another window.
    makeCurrent();
    _free();
    doneCurrent();
}

bool VideoSurface::isSoftwareRenderer(const QByteArray& renderer)
{
    // Matches a lower-cased part of the name, since drivers add details around it: "LLVMpipe (256
    // bits)" contains "llvmpipe" and counts as software.
    const QByteArray name = renderer.toLower();
    for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swiftshader", "gdi generic",
                                 "basic render driver"})
        if (name.contains(software))
            return true;
    return false;
}

namespace {

// Whether OpenGL here is drawn by a graphics processor, asked once per process:
// the answer does not change.
struct RendererProbe {
    // Guards the fields below. Once started is set, a waiter is released by one of two outcomes:
    // hardware gets a value, or onUiThread tells the waiter to do the probe itself.
    std::mutex lock;
    std::condition_variable answered;
    std::optional<bool> hardware;
    bool started = false;
    // The worker found this driver unfit for threads: the UI thread asks when it needs to.
    bool onUiThread = false;
};

RendererProbe& rendererProbe()
{
    static RendererProbe probe;
    return probe;
}

// The offscreen platform can hand out a context yet crashes composing a GL
// widget into its window; it shows nothing anyway.
bool openGlUsable()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// `surface` is made here when null (where the platform allows it off the UI thread).
bool drawsOnGraphicsProcessor(QOffscreenSurface* surface)
{
    std::unique_ptr<QOffscreenSurface> own;
    if (!surface) {
        own = std::make_unique<QOffscreenSurface>();
        own->create();
        surface = own.get();
    }
    QOpenGLContext probe;
    // Without a working context there is no OpenGL to draw with, so the answer is the same as for
    // a software renderer and create() takes the in-memory surface.
    if (!probe.create() || !probe.makeCurrent(surface))
        return false;
    const auto* renderer = reinterpret_cast<const char*>(probe.functions()->glGetString(GL_RENDERER));
    const bool software = VideoSurface::isSoftwareRenderer(QByteArray(renderer ? renderer : ""));
    probe.doneCurrent();
    return !software;
}

void answer(bool hardware)
{
    RendererProbe& probe = rendererProbe();
    {
        std::lock_guard guard(probe.lock);
        probe.hardware = hardware;
    }
    probe.answered.notify_all();
}

bool hardwareRenderer()
{
    RendererProbe& probe = rendererProbe();
    std::unique_lock guard(probe.lock);
    if (probe.started) {
        // The condition is tested before sleeping, so an answer that is already there returns at
        // once. Otherwise the caller blocks until the worker answers or hands the probe over.
        probe.answered.wait(guard, [&] { return probe.hardware.has_value() || probe.onUiThread; });
        if (probe.hardware)
            return *probe.hardware;
    }
    // Nobody asked yet, or the probe's thread left it to this one.
    probe.started = true;
    // answer() takes the same mutex, which is not recursive: keeping it locked across the probe
    // would deadlock this thread.
    guard.unlock();
    const bool hardware = drawsOnGraphicsProcessor(nullptr);
    answer(hardware);
    return hardware;
}

} // namespace

void VideoSurface::probeRenderer()
{
    RendererProbe& probe = rendererProbe();
    {
        std::lock_guard guard(probe.lock);
        if (probe.started)
            return;
        // Set under the lock before any probing, so a hardwareRenderer() call from here on waits
        // for this probe instead of starting a second one. Each path below must therefore end in
        // answer() or onUiThread, or that caller would wait forever.
        probe.started = true;
    }
    if (!openGlUsable()) {
        answer(false);
        return;
    }
    // X11 surfaces are pixel buffers that any thread may make, and making one
    // is what loads the driver (a fifth of a second with a software one): even
    // asking whether contexts may live on other threads makes one. Elsewhere
    // an offscreen surface may be a hidden window, which only this thread may
    // make (and delete, once the probe is done).
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!x11 && !QOpenGLContext::supportsThreadedOpenGL()) {
        answer(drawsOnGraphicsProcessor(nullptr));
        return;
    }
    QOffscreenSurface* surface = nullptr;
    if (!x11) {
        surface = new QOffscreenSurface();
        surface->create();
    }
    // Static because the thread outlives this call. It has to be joined before static destruction,
    // as destroying a joinable std::thread terminates the process.
    static std::thread worker;
    try {
        worker = std::thread([surface, x11] {
            if (x11 && !QOpenGLContext::supportsThreadedOpenGL()) {
                RendererProbe& probe = rendererProbe();
                {
                    std::lock_guard guard(probe.lock);
                    probe.onUiThread = true;
                }
                probe.answered.notify_all();
                return;
            }
            // Answers before dealing with the surface: the UI thread may be blocked in
            // hardwareRenderer(), and the queued deletion can only run once it is back in its
            // event loop.
            answer(drawsOnGraphicsProcessor(surface));
            if (surface)
                QMetaObject::invokeMethod(qApp, [surface] { delete surface; }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        delete surface;
        answer(drawsOnGraphicsProcessor(nullptr));
        return;
    }
    // The probe talks to the window system: it ends before the application does.
    const auto join = [] {
        if (worker.joinable())
            worker.join();
    };
    // aboutToQuit is emitted when the event loop ends; the post routine covers an application
    // destroyed without that. Whichever comes second finds the thread no longer joinable and does
    // nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, join);
    qAddPostRoutine(join);
}

QWidget* VideoSurface::create(Player* player, QWidget* parent)
{
    // The platform test comes first so that no GL context is tried on the offscreen platform.
    // hardwareRenderer() may block here while an early probe is still running.
    if (openGlUsable() && hardwareRenderer())
        return new VideoSurface(player, parent);
    return new SoftwareVideoSurface(player, parent);
}

void VideoSurface::initializeGL()
{
    // A new context (the widget moved to another window) needs a new render context.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoSurface::_contextGone, Qt::UniqueConnection);
    if (_render || !_player || !_player->handle())
        return;
    mpv_opengl_init_params gl{&procAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&_render, _player->handle(), params) < 0)
        _render = nullptr;
    else
        mpv_render_context_set_update_callback(_render, &VideoSurface::_onUpdate, this);
    // Released whether or not creation succeeded. After a failure _render stays null and paintGL()
    // clears to black.
    _player->holdForSurface(false);
}

void VideoSurface::paintGL()
{
    if (!_render) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // mpv needs the size in device pixels: a widget of 640 by 360 at a ratio of 1.5 gives 960 by
    // 540. The picture is flipped because OpenGL counts rows from the bottom.
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio), qRound(height() * ratio),
                       0};
    int flip = 1;
    // Waiting for the frame's display time here would stall the whole window.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(_render, params);
    // The frame is rendered first and then covered, so mpv's frames are still consumed and counted
    // while the surface is blank.
    if (_blank) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    // Set only by _update(), so a repaint for another reason, such as a resize, draws the picture
    // again without counting a frame.
    if (_newFrame) {
        _newFrame = false;
        ++_frames;
        emit frameDrawn();
    }
}

// mpv may call this from any of its threads and forbids calling its API from inside, so the work
// is queued. The flag merges bursts: three callbacks before the UI thread gets its turn post one
// _update().
void VideoSurface::_onUpdate(void* self)
{
    auto* surface = static_cast<VideoSurface*>(self);
    if (!surface->_updatePending.exchange(true))
        QMetaObject::invokeMethod(surface, &VideoSurface::_update, Qt::QueuedConnection);
}

void VideoSurface::_update()
{
    // Cleared before mpv is asked, so a callback arriving during the rest of this method queues
    // another turn instead of being lost.
    _updatePending = false;
    if (!_render)
        return;
    if (mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME)
        _newFrame = true;
    update();
}

void VideoSurface::_free()
{
    if (!_render)
        return;
    // After this returns mpv calls nothing of ours any more.
    mpv_render_context_free(_render);
    _render = nullptr;
}

SoftwareVideoSurface::SoftwareVideoSurface(Player* player, QWidget* parent, std::unique_ptr<KeepAwake> keepAwake)
    : QWidget(parent), _player(player), _awake(orPlatform(std::move(keepAwake)))
{
    // paintEvent() covers the whole widget with its picture, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    holdWhilePlaying(this, player, _awake.get());
    if (!player || !player->handle())
        return;
    // Connected ahead of creation so the render context is freed while the player's handle still
    // exists. No GL context is involved, so _free() can run directly.
    connect(player, &Player::aboutToBeDestroyed, this, &SoftwareVideoSurface::_free);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&_render, player->handle(), params) < 0) {
        _render = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(_render, &SoftwareVideoSurface::_onUpdate, this);
}

SoftwareVideoSurface::~SoftwareVideoSurface()
{
    _free();
}

QImage SoftwareVideoSurface::render(QSize size)
{
    // Four bytes a pixel in the order red, green, blue, padding, matching the "rgb0" asked of mpv
    // below. The black fill is what callers get when there is no render context.
    QImage image(size, QImage::Format_RGBX8888);
    image.fill(Brand::color(Brand::black));
    if (!_render || size.isEmpty())
        return image;
    int dimensions[2] = {size.width(), size.height()};
    size_t stride = static_cast<size_t>(image.bytesPerLine());
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_SW_SIZE, dimensions},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(_render, params);
    if (_blank)
        image.fill(Brand::color(Brand::black));
    return image;
}

void SoftwareVideoSurface::setBlank(bool blank)
{
    if (blank == _blank)
        return;
    _blank = blank;
    update();
}

void VideoSurface::setBlank(bool blank)
{
    if (blank == _blank)
        return;
    _blank = blank;
    update();
}

void setSurfaceBlank(QWidget* surface, bool blank)
{
    if (auto* gl = qobject_cast<VideoSurface*>(surface))
        gl->setBlank(blank);
    else if (auto* software = qobject_cast<SoftwareVideoSurface*>(surface))
        software->setBlank(blank);
}

void SoftwareVideoSurface::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels and then tagged with the ratio, so 300 by 200 at 1.5 becomes a 450
    // by 300 picture drawn over 300 by 200 logical pixels without scaling.
    QImage image = render(size() * ratio);
    image.setDevicePixelRatio(ratio);
    QPainter(this).drawImage(0, 0, image);
}

void SoftwareVideoSurface::_onUpdate(void* self)
{
    auto* surface = static_cast<SoftwareVideoSurface*>(self);
    if (!surface->_updatePending.exchange(true))
        QMetaObject::invokeMethod(surface, &SoftwareVideoSurface::_update, Qt::QueuedConnection);
}

void SoftwareVideoSurface::_update()
{
    _updatePending = false;
    if (!_render)
        return;
    if (mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME) {
        // Counted when mpv announces the frame, ahead of the paint that update() schedules.
        ++_frames;
        emit frameDrawn();
    }
    update();
}

void SoftwareVideoSurface::_free()
{
    if (!_render)
        return;
    mpv_render_context_free(_render);
    _render = nullptr;
}

void retirePlayer(Player* player, QWidget* surface)
{
    if (surface)
        surface->hide();
    if (!player) {
        delete surface;
        return;
    }
    // Detached so that the destruction of its former parent cannot delete the player before it has
    // stopped.
    player->setParent(nullptr);
    // The surface still belongs to its parent and may be gone by the time the callback runs; the
    // pointer is then null and deleting it does nothing.
    const QPointer<QWidget> kept(surface);
    player->stopThen([player, kept] {
        // The surface goes first, freeing its render context while the player's handle is alive.
        // The player is deleted later, not here, because this callback was handed to the player
        // itself.
        delete kept.data();
        player->deleteLater();
    });
}
