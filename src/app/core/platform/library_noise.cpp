#include "core/platform/library_noise.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// ALSA's error hook takes printf-style arguments; ignoring them drops the line.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietSound()
{
    // PipeWire's client library logs warnings unless told a level; a level
    // the user chose stays.
    if (qEnvironmentVariableIsEmpty("PIPEWIRE_DEBUG"))
        qputenv("PIPEWIRE_DEBUG", QByteArray("0"));
    // The player links ALSA already; its hook is set through the loader so
    // that the build needs no sound headers.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&silentAlsa);
    dlclose(alsa);
}
#else
void quietSound() {}
#endif

} // namespace

void quietPlayerLibraries()
{
    static const bool done = [] {
        quietSound();
        return true;
    }();
    Q_UNUSED(done);
}
