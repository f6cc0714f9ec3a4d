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

    // Whichever surface this machine can draw: OpenGL when it has a context to give.
    static QWidget* create(Player* player, QWidget* parent = nullptr);

    // New video frames drawn so far (redraws of the same frame not counted).
    [[nodiscard]] quint64 framesDrawn() const { return _frames; }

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
    quint64 _frames = 0;
};
