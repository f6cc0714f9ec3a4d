/*
 * Defines the mpv functions the app calls and passes each call on to the real library, opened at
 * run time. A call to one of them first goes through resolve(), which has load() open the library
 * under a once-flag and then looks the function up; the address stays in a static of that
 * forwarder. If the library or the function is missing, the forwarder answers by itself with an
 * error code, null, zero, an empty event or no action. attempted() only reads a flag and opens
 * nothing.
 */
#include "core/platform/player_library.h"

#include "core/log.h"
#include "core/platform/library_noise.h"

#include <QLibrary>
#include <QStringList>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <atomic>
#include <mutex>

namespace {

// The names the library goes by where it is installed or shipped beside the app.
QStringList candidates()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("libmpv-2"), QStringLiteral("mpv-2"), QStringLiteral("mpv-1")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("libmpv.2"), QStringLiteral("libmpv")};
#else
    return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so.1"), QStringLiteral("libmpv.so")};
#endif
}

// Written only in open(). Readers pass through call_once in load() first, which orders that write
// before their read, so the pointer needs no lock.
QLibrary* library = nullptr;
std::once_flag opened;
// Atomic because attempted() reads it without passing through the once-flag, perhaps while another
// thread is still in open().
std::atomic<bool> done{false};

void open()
{
    QString errors;
    // The first name that loads wins, so the order is a preference: on Linux libmpv.so.1 is tried
    // only after libmpv.so.2 has failed.
    for (const QString& name : candidates()) {
        auto* lib = new QLibrary(name);
        // Never closed: players and their threads may outlive every owner.
        lib->setLoadHints(QLibrary::PreventUnloadHint);
        if (lib->load()) {
            library = lib;
            break;
        }
        // Collected for each failed name but logged only when none loads; a miss followed by a hit
        // stays silent.
        errors += lib->errorString() + u' ';
        delete lib;
    }
    if (!library)
        logLine("motor", QStringLiteral("no se pudo abrir la biblioteca de vídeo: ") + errors.trimmed());
    else
        quietPlayerLibraries(); // its hooks reach libraries that are open only now
    done = true;
}

// F comes from the header's declaration of the function, so the pointer has the matching
// signature. A null result is kept in the forwarder's static like an address: there is no second
// lookup, and a missing function is logged once, not at each call.
template <class F> F resolve(const char* name)
{
    if (!PlayerLibrary::load())
        return nullptr;
    auto f = reinterpret_cast<F>(library->resolve(name));
    if (!f)
        logLine("motor", QStringLiteral("la biblioteca de vídeo no tiene ") + QString::fromLatin1(name));
    return f;
}

// Each forwarder resolves its function once, on its first call.
#define MIRAL_FORWARD(name) static const auto f = resolve<decltype(&::name)>(#name)

} // namespace

bool PlayerLibrary::load()
{
    // Threads that arrive during the first call wait here until open() returns. A failed open
    // counts as done too, so it is not tried again in this process.
    std::call_once(opened, open);
    return library != nullptr;
}

bool PlayerLibrary::attempted()
{
    return done.load();
}

extern "C" {

mpv_handle* mpv_create(void)
{
    MIRAL_FORWARD(mpv_create);
    // mpv itself returns null when it cannot create a handle, so callers need one check for both
    // cases.
    return f ? f() : nullptr;
}

int mpv_initialize(mpv_handle* ctx)
{
    MIRAL_FORWARD(mpv_initialize);
    // mpv's error codes are negative, so a caller testing for a result below zero sees a missing
    // library as an ordinary failure.
    return f ? f(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle* ctx)
{
    MIRAL_FORWARD(mpv_terminate_destroy);
    if (f)
        f(ctx);
}

int mpv_set_option(mpv_handle* ctx, const char* name, mpv_format format, void* data)
{
    MIRAL_FORWARD(mpv_set_option);
    return f ? f(ctx, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data)
{
    MIRAL_FORWARD(mpv_set_option_string);
    return f ? f(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_async(mpv_handle* ctx, uint64_t reply, const char* name, mpv_format format, void* data)
{
    MIRAL_FORWARD(mpv_set_property_async);
    return f ? f(ctx, reply, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

char* mpv_get_property_string(mpv_handle* ctx, const char* name)
{
    MIRAL_FORWARD(mpv_get_property_string);
    return f ? f(ctx, name) : nullptr;
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply, const char* name, mpv_format format)
{
    MIRAL_FORWARD(mpv_observe_property);
    return f ? f(mpv, reply, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_async(mpv_handle* ctx, uint64_t reply, const char** args)
{
    MIRAL_FORWARD(mpv_command_async);
    return f ? f(ctx, reply, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_node_async(mpv_handle* ctx, uint64_t reply, mpv_node* args)
{
    MIRAL_FORWARD(mpv_command_node_async);
    return f ? f(ctx, reply, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_request_log_messages(mpv_handle* ctx, const char* min_level)
{
    MIRAL_FORWARD(mpv_request_log_messages);
    return f ? f(ctx, min_level) : MPV_ERROR_UNINITIALIZED;
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout)
{
    MIRAL_FORWARD(mpv_wait_event);
    // Callers read the event without a null check, as mpv never returns null here. A zeroed event
    // has the id MPV_EVENT_NONE, which ends a loop that drains the queue.
    static mpv_event none{};
    return f ? f(ctx, timeout) : &none;
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d)
{
    MIRAL_FORWARD(mpv_set_wakeup_callback);
    if (f)
        f(ctx, cb, d);
}

void mpv_free(void* data)
{
    MIRAL_FORWARD(mpv_free);
    // Memory that mpv handed out, such as a property string, must go back through mpv's own
    // function, not the app's free().
    if (f)
        f(data);
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params)
{
    MIRAL_FORWARD(mpv_render_context_create);
    return f ? f(res, mpv, params) : MPV_ERROR_UNSUPPORTED;
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx)
{
    MIRAL_FORWARD(mpv_render_context_set_update_callback);
    if (f)
        f(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx)
{
    MIRAL_FORWARD(mpv_render_context_update);
    // Zero means no update flags are set, so the caller sees no new frame to draw.
    return f ? f(ctx) : 0;
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params)
{
    MIRAL_FORWARD(mpv_render_context_render);
    return f ? f(ctx, params) : MPV_ERROR_UNSUPPORTED;
}

void mpv_render_context_report_swap(mpv_render_context* ctx)
{
    MIRAL_FORWARD(mpv_render_context_report_swap);
    if (f)
        f(ctx);
}

void mpv_render_context_free(mpv_render_context* ctx)
{
    MIRAL_FORWARD(mpv_render_context_free);
    if (f)
        f(ctx);
}

} // extern "C"
