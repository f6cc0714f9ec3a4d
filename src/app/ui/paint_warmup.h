#pragma once
// The first paint of a new view fills every cache its widgets keep (shaped
// and drawn text, shadows, card pictures, icons at a size) in one frame. This
// paints the view's widgets once into a throwaway picture beforehand, a few
// on each turn of the event loop, so that frame finds them full.
#include <functional>

class QWidget;

namespace paint_warmup {

// Paints each shown widget of `root` that shows inside it, alone, on
// successive turns of at most about `budgetMs` each (one widget may take
// longer), then calls `done` on a turn of its own. `root` must be shown
// (beneath something opaque, so nothing of it reaches the screen). Nothing is
// called once `root` is gone.
void run(QWidget* root, double budgetMs, std::function<void()> done);

} // namespace paint_warmup
