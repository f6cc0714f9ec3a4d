#include "ui/paint_warmup.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace paint_warmup {
namespace {

// The throwaway picture's largest side. Caches are filled whatever the clip,
// and a picture the size of a large window is tens of megabytes of fresh
// memory whose first touch alone costs milliseconds; a widget larger than
// this is painted clipped.
constexpr int scratchSide = 640;

// Part of `w` inside `root` and every widget between them.
bool showsInside(const QWidget* w, const QWidget* root)
{
    QRect r = w->rect();
    for (const QWidget* c = w; c != root; c = c->parentWidget()) {
        r.translate(c->pos());
        r &= c->parentWidget()->rect();
        if (r.isEmpty())
            return false;
    }
    return true;
}

// Paint order: a widget, then its children from the bottom of the stack up.
// A surface of its own (OpenGL, a native window) paints elsewhere: skipped
// with what it holds.
void collect(QWidget* w, QWidget* root, std::vector<QPointer<QWidget>>& out)
{
    if (!w->isVisible() || qobject_cast<QOpenGLWidget*>(w) || w->testAttribute(Qt::WA_NativeWindow) ||
        w->testAttribute(Qt::WA_PaintOnScreen) || !showsInside(w, root))
        return;
    out.emplace_back(w);
    for (QObject* child : w->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            collect(static_cast<QWidget*>(child), root, out);
}

struct Job {
    QPointer<QWidget> root;
    double budgetMs = 0;
    std::function<void()> done;
    std::vector<QPointer<QWidget>> widgets;
    size_t next = 0;
    bool collected = false;
    QImage scratch;
};

void step(const std::shared_ptr<Job>& job)
{
    QWidget* root = job->root;
    if (!root)
        return;
    // On the first turn, not at the call: the layouts and resizes that a
    // show posts have run by then, and the widgets they make are there.
    if (!job->collected) {
        job->collected = true;
        collect(root, root, job->widgets);
        const qreal dpr = root->devicePixelRatioF();
        const QSize side = root->size().boundedTo(QSize(scratchSide, scratchSide));
        // Never filled: what lands in it is never looked at.
        job->scratch = QImage(side * dpr, QImage::Format_ARGB32_Premultiplied);
        job->scratch.setDevicePixelRatio(dpr);
    }
    QElapsedTimer spent;
    spent.start();
    while (job->next < job->widgets.size() && (spent.nsecsElapsed() / 1e6 < job->budgetMs)) {
        QWidget* w = job->widgets[job->next++];
        // Alone: its children come in their own turn, and no background.
        if (w && w->isVisible() && !job->scratch.isNull())
            w->render(&job->scratch, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    // Timers, not queued calls: a chain of queued calls keeps the timers
    // (animation frames among them) waiting until it ends.
    if (job->next < job->widgets.size()) {
        QTimer::singleShot(1, root, [job] { step(job); });
        return;
    }
    job->scratch = QImage();
    QTimer::singleShot(1, root, [job] {
        if (job->root && job->done)
            job->done();
    });
}

} // namespace

void run(QWidget* root, double budgetMs, std::function<void()> done)
{
    auto job = std::make_shared<Job>();
    job->root = root;
    job->budgetMs = budgetMs;
    job->done = std::move(done);
    QTimer::singleShot(1, root, [job] { step(job); });
}

} // namespace paint_warmup
