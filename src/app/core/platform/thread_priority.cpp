#include "core/platform/thread_priority.h"

#include <QCoreApplication>
#include <QThread>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace threads {

namespace {

#if defined(Q_OS_LINUX)
// A share of about a tenth of a core against a thread at the default, yet all
// of any core nobody else wants. Per thread on Linux, unlike elsewhere.
constexpr int kBackgroundNice = 10;
#endif

thread_local bool lowered = false;

} // namespace

void lowerCurrentThread()
{
    if (lowered)
        return;
    // A future waited on from the window's thread may run its job right there.
    if (const QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        return;
    lowered = true;
#if defined(Q_OS_WIN)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(Q_OS_LINUX)
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && now < kBackgroundNice)
        setpriority(PRIO_PROCESS, tid, kBackgroundNice);
#endif
}

} // namespace threads
