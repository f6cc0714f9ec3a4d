#pragma once
// Background threads yield to the window and the display server.
//
// On two cores, the catalogue's parse, the answers' reads and the posters'
// decoding took both cores at once, and the UI thread (and on X11 the
// display server it waits for) got a third of one for frames at a time.
// Work nobody watches frame by frame runs behind them instead: at full
// speed while they are idle, at a small share while they are busy.

#include <utility>

namespace threads {

// The calling thread from now on, and threads it starts later on Linux (they
// inherit it). Only lowers: a thread never gets back above the window this
// way. Never the window's own thread. Cheap after the first call on a thread.
// Failures leave it as it was.
void lowerCurrentThread();

// f, made to lower whichever thread runs it first: for work handed to a pool.
template <typename F> auto inBackground(F f)
{
    return [f = std::move(f)](auto&&... args) mutable {
        lowerCurrentThread();
        return f(std::forward<decltype(args)>(args)...);
    };
}

} // namespace threads
