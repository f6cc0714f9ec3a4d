#include "core/platform/library_noise.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// ALSA's error hook takes printf-style arguments; ignoring them drops the line.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietPipeWire()
{
    // PipeWire's client library logs warnings unless told a level; a level
    // the user chose stays.
    if (qEnvironmentVariableIsEmpty("PIPEWIRE_DEBUG"))
        qputenv("PIPEWIRE_DEBUG", QByteArray("0"));
}

// True once the hook is set: ALSA comes with the player library, so not before it opens.
bool quietAlsa()
{
    // Its hook is set through the loader so that the build needs no sound headers.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa)
        return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&silentAlsa);
    dlclose(alsa);
    return true;
}
#else
void quietPipeWire() {}
bool quietAlsa()
{
    return true;
}
#endif

} // namespace

void quietPlayerLibraries()
{
    // The environment is read by every thread: it is written once, by the first caller.
    static const bool environment = [] {
        quietPipeWire();
        return true;
    }();
    Q_UNUSED(environment);
    static std::atomic<bool> hooked{false};
    if (!hooked.load())
        hooked = quietAlsa();
}
