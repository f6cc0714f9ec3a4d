#pragma once
// Keeps the display from sleeping while held. Each holder has its own; the
// screen saver comes back once the last one lets go (and when a holder is
// destroyed). Failures are silent: where the desktop offers no such service
// the display simply sleeps as usual.
#include <memory>

class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void setHeld(bool held) = 0;
    [[nodiscard]] virtual bool held() const = 0;

    // The platform's own: the desktop screen saver's inhibit service on Linux,
    // the thread execution state on Windows.
    static std::unique_ptr<KeepAwake> create();
};
