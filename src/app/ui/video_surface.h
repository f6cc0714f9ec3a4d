#pragma once
// The picture of a Player, fitted inside on black with its subtitles, both
// drawn by mpv. VideoSurface draws with OpenGL; SoftwareVideoSurface draws on
// the CPU into an image, for machines without OpenGL (and for tests). Either
// keeps the display awake while its player plays. A player has at most one
// surface at a time; the surface lets go of it when either goes away.
#include "core/platform/keep_awake.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>

#include <atomic>
#include <memory>

class Player;
struct mpv_render_context;

class VideoSurface final : public QOpenGLWidget {
    Q_OBJECT
public:
    // Without `keepAwake`, the platform's own.
    explicit VideoSurface(Player* player, QWidget* parent = nullptr, std::unique_ptr<KeepAwake> keepAwake = nullptr);
    ~VideoSurface() override;

    // Whichever surface suits this machine: OpenGL when a graphics processor
    // draws it; otherwise the software surface, which costs a fraction of
    // what OpenGL emulated on the processor does.
    static QWidget* create(Player* player, QWidget* parent = nullptr);
    // Starts finding out, on a thread of its own, whether a graphics
    // processor draws OpenGL here: the first context loads the driver, which
    // takes a tenth of a second or more. create() waits for an answer under
    // way, and finds out on the spot when nobody started one.
    static void probeRenderer();
    // An OpenGL renderer name (GL_RENDERER) that is drawn on the processor.
    [[nodiscard]] static bool isSoftwareRenderer(const QByteArray& renderer);

    // New video frames drawn so far (redraws of the same frame not counted).
    [[nodiscard]] quint64 framesDrawn() const { return _frames; }
    // Black instead of the picture, which mpv still draws (an undrawn render
    // context holds its video thread up): the last frame of a file stays on
    // screen until the next file's first one, which must not show as its own.
    void setBlank(bool blank);
    [[nodiscard]] bool blank() const { return _blank; }

signals:
    void frameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void _onUpdate(void* self);
    void _update();
    void _free();
    void _contextGone();

    QPointer<Player> _player;
    std::unique_ptr<KeepAwake> _awake;
    mpv_render_context* _render = nullptr;
    std::atomic<bool> _updatePending{false};
    bool _newFrame = false;
    bool _blank = false;
    quint64 _frames = 0;
};

class SoftwareVideoSurface final : public QWidget {
    Q_OBJECT
public:
    explicit SoftwareVideoSurface(Player* player, QWidget* parent = nullptr,
                                  std::unique_ptr<KeepAwake> keepAwake = nullptr);
    ~SoftwareVideoSurface() override;

    // The current picture drawn at `size` (device pixels), black bars included.
    [[nodiscard]] QImage render(QSize size);
    [[nodiscard]] quint64 framesDrawn() const { return _frames; }
    void setBlank(bool blank);
    [[nodiscard]] bool blank() const { return _blank; }

signals:
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void _onUpdate(void* self);
    void _update();
    void _free();

    QPointer<Player> _player;
    std::unique_ptr<KeepAwake> _awake;
    mpv_render_context* _render = nullptr;
    std::atomic<bool> _updatePending{false};
    bool _blank = false;
    quint64 _frames = 0;
};

// Either surface's setBlank; nothing for another widget.
void setSurfaceBlank(QWidget* surface, bool blank);

// Lets a player and its surface (either kind, or none) go without holding up
// the window: the surface hides, the player stops, and both are deleted once
// mpv is idle, when freeing the render context no longer waits for mpv's
// decoders; mpv itself then goes down on a thread of its own. Both must be
// free to go (the caller keeps no pointer); the player is unparented, the
// surface keeps its parent until then.
void retirePlayer(Player* player, QWidget* surface);
