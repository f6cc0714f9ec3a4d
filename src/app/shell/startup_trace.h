#pragma once
// Start-up marks for the start-up benchmark, off unless MIRALTV_STARTUP_TRACE
// names a file. Each mark is appended once as "name monotonic_ms stall_ms":
// the time on the system's monotonic clock (so the process that started us
// can compare it with its own), and the longest the event loop went without
// turning since the previous mark.
//   first_frame    the first picture of the window has been handed to the screen
//   catalog_ready  the catalogue reached "ready" for the first time
//   shell_usable   the shell is shown, its cross-fade over, and the loop free for keys
class Catalog;
class QWidget;

namespace startup_trace {

// Installs the watchers when tracing is on; does nothing otherwise.
void install(QWidget& window, Catalog& catalog);

} // namespace startup_trace
