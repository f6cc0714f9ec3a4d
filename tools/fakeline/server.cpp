// The HTTP side: routing, faults, the request log, start and stop. The only
// source that includes httplib.
#include "detail.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <strings.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

namespace fakeline {

using detail::Reply;

namespace {

// Keep-alive connections idle inside httplib's workers for seconds and hold
// stop() until they time out; cutting our accepted sockets ends them at once.
void cutConnections(int port)
{
    // On Linux this directory has one entry for each descriptor the process holds. If it cannot be
    // opened, nothing is cut.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    // The numbers are collected first and the directory closed before any socket is touched, since
    // the listing includes the directory's own descriptor.
    std::vector<int> fds;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // Only names that are numbers to the end count, which leaves out "." and "..".
        if (end != entry->d_name && *end == '\0')
            fds.push_back(static_cast<int>(fd));
    }
    closedir(dir);
    for (int fd : fds) {
        sockaddr_in local{}, peer{};
        socklen_t size = sizeof local;
        // Descriptors that are not sockets fail here. The test is on the local end, so a client in
        // the same process, which has this port as its peer, keeps its socket.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || size != sizeof local ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
            local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        // The length is reset because getsockname wrote to it. The sockets found are shut down,
        // not closed: httplib still owns the descriptors and closes them itself, so a number
        // cannot be reused under it.
        size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
            continue; // the listening socket
        ::shutdown(fd, SHUT_RDWR);
    }
}

// The panel's services take their action in the JSON body they are posted.
std::string actionOf(const Request& request)
{
    std::string action = request.param("action");
    if (action.empty() && request.method == "POST") {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_object() && body.contains("action") && body["action"].is_string())
            action = body["action"].get<std::string>();
    }
    return action;
}

bool matches(const Fault& fault, const Request& request)
{
    if (!fault.path.empty() && fault.path.back() == '*') {
        if (request.path.compare(0, fault.path.size() - 1, fault.path, 0, fault.path.size() - 1) != 0)
            return false;
    } else if (request.path != fault.path) {
        return false;
    }
    const std::string action = actionOf(request);
    if (!fault.action.empty() && action != fault.action)
        return false;
    return !fault.actionMustBeAbsent || action.empty();
}

// The weights rank faults that match the same request. An exact path (4) outranks a wildcard even
// with an action (2), and among equal paths a named action outranks a required absence (1), which
// outranks no condition.
int weight(const Fault& fault)
{
    return (fault.path.empty() || fault.path.back() != '*' ? 4 : 0) + (fault.action.empty() ? 0 : 2) +
           (fault.actionMustBeAbsent ? 1 : 0);
}

// What a Range header asks of a file of `total` bytes. One range only: a
// header that is not understood, is invalid or asks for several is ignored
// and the whole file answered, as a server may.
struct ByteRange {
    // Whole is the default, so returning {} from byteRange means the header is ignored.
    enum Kind { Whole, Slice, Unsatisfiable } kind = Whole;
    int64_t first = 0, last = 0; // Slice: inclusive byte offsets
};

// Digits to a number; false for none or other characters. Huge values saturate.
bool digits(std::string_view text, int64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    value = 0;
    // The bound leaves room for one more digit without overflow. A value past it becomes
    // INT64_MAX, which is itself past the bound, so it stays there for the remaining digits.
    for (char c : text)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (c - '0');
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// For a file of 1000 bytes, "bytes=0-99" gives 0 to 99, "bytes=900-" gives 900 to 999,
// "bytes=-200" gives 800 to 999, and "bytes=1000-" is unsatisfiable.
ByteRange byteRange(std::string_view header, int64_t total)
{
    header = trimmed(header);
    const size_t equals = header.find('=');
    // The unit is compared without regard to case; the length check then rejects longer words that
    // merely begin with it, such as "bytesx=0-1".
    if (equals == std::string_view::npos || strncasecmp(header.data(), "bytes", 5) != 0 ||
        trimmed(header.substr(0, equals)).size() != 5)
        return {};
    const std::string_view set = trimmed(header.substr(equals + 1));
    const size_t dash = set.find('-');
    if (set.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return {};
    // Either side may be empty but not both: a lone "-" has no digits for a suffix length, so it
    // falls back to the whole file.
    const std::string_view firstText = trimmed(set.substr(0, dash)), lastText = trimmed(set.substr(dash + 1));
    int64_t first = 0, last = 0;
    if (firstText.empty()) {
        // The last N bytes, all of them when the file is shorter; none is unsatisfiable.
        if (!digits(lastText, last))
            return {};
        if (last == 0 || total == 0)
            return {ByteRange::Unsatisfiable};
        return {ByteRange::Slice, std::max<int64_t>(0, total - last), total - 1};
    }
    if (!digits(firstText, first))
        return {};
    // An open end is stored as the largest value and cut to the last byte below. A reversed range
    // such as "5-2" is ignored, not refused.
    if (lastText.empty())
        last = INT64_MAX;
    else if (!digits(lastText, last) || last < first)
        return {};
    // With an empty file this holds for every start, so a Slice always covers at least one byte.
    if (first >= total)
        return {ByteRange::Unsatisfiable};
    return {ByteRange::Slice, first, std::min(last, total - 1)};
}

const char* kHtmlPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Acceso restringido</title></head>\n"
    "<body><h1>Acceso restringido</h1><p>Este servicio no está disponible en este momento.</p></body></html>\n";

} // namespace

// One listening socket and the thread that serves it.
struct Listener {
    // The serving thread refers to this object by address, so a Listener must stay where it is and
    // its server must outlive the thread.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Set by the serving thread when the accept loop has returned and polled from the thread that
    // starts or stops, hence atomic.
    std::atomic<bool> finished{false};
    int port = 0;
};

struct Server::Impl {
    explicit Impl(const Options& options) : state(options) {}

    detail::State state;

    Listener plain, tls;
    // Kept across stop() and start(), so a restarted server presents the same certificate.
    detail::TlsIdentity identity;
    std::string certificatePath;
    int port = 0;

    mutable std::mutex mutex; // faults, log, stopping
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Fault> faults;
    std::vector<Request> log;

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string tlsBaseUrl() const { return tls.server ? "https://127.0.0.1:" + std::to_string(tls.port) : ""; }

    // Returns a copy, because the list may be changed while the request is still being delayed or
    // sent. The comparison is strict, so between faults of equal weight the one set earlier wins.
    std::optional<Fault> faultFor(const Request& request) const
    {
        std::lock_guard lock(mutex);
        const Fault* best = nullptr;
        for (const Fault& f : faults)
            if (matches(f, request) && (!best || weight(f) > weight(*best)))
                best = &f;
        return best ? std::optional<Fault>(*best) : std::nullopt;
    }

    // Waits `ms` (or for ever when negative); false when the server stops meanwhile.
    bool wait(int ms)
    {
        // The lock is released while waiting. The predicate is checked before sleeping too, so a
        // wait that begins after stopping was set returns at once, and a spurious wakeup does not
        // end it early.
        std::unique_lock lock(mutex);
        auto stopped = [this] { return stopping; };
        if (ms < 0)
            wake.wait(lock, stopped);
        else
            wake.wait_for(lock, std::chrono::milliseconds(ms), stopped);
        return !stopping;
    }

    // rfind with position 0 tests only the start of the path, so it serves as a prefix check.
    // Prefixes hand whole subtrees to their handlers, which parse the rest of the path.
    Reply route(const Request& request, const std::string& base)
    {
        if (request.path == "/player_api.php")
            return detail::playerApi(state, request, base);
        if (request.path.rfind("/panel/", 0) == 0)
            return detail::panel(state, request, base);
        if (request.path.rfind("/img/", 0) == 0)
            return detail::image(request.path);
        if (request.path == "/xmltv.php")
            return detail::xmltvReply(state, request);
        if (request.path.rfind("/timeshift/", 0) == 0 || request.path == "/streaming/timeshift.php")
            return detail::timeshift(state, request);
        if (request.path.rfind("/live/", 0) == 0 || request.path.rfind("/movie/", 0) == 0 ||
            request.path.rfind("/series/", 0) == 0)
            return detail::stream(state, request, base);
        return Reply::notFound();
    }

    void handle(const httplib::Request& in, httplib::Response& out, bool secure)
    {
        Request request;
        request.method = in.method;
        request.path = in.path;
        request.params.insert(in.params.begin(), in.params.end());
        request.headers.insert(in.headers.begin(), in.headers.end());
        request.body = in.body;
        {
            std::lock_guard lock(mutex);
            log.push_back(request);
        }
        const std::string host = request.header("Host");
        std::string base = host.empty() ? (secure ? tlsBaseUrl() : baseUrl()) : (secure ? "https://" : "http://") + host;
        // A line served under a folder answers only there (the panel is a
        // service of its own); its routes and faults go by their own names.
        const std::string& folder = state.options.folder;
        if (!folder.empty() && request.path.rfind("/panel/", 0) != 0) {
            if (request.path.rfind(folder + "/", 0) != 0) {
                send(Reply::notFound(), Fault{}, {}, out);
                return;
            }
            request.path.erase(0, folder.size());
            base += folder;
        }

        std::optional<Fault> fault = faultFor(request);
        if (!fault)
            fault = detail::streamTrouble(state, request.path);
        if (fault && ((fault->delayMs > 0 && !wait(fault->delayMs)) || (fault->noAnswer && !wait(-1)))) {
            // Stopping: the connection is already cut, nothing reaches the client.
            out.set_content_provider(1, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }

        if (fault && !fault->redirectTo.empty()) {
            out.status = 302;
            out.set_header("Location", fault->redirectTo);
            out.set_content("", "text/plain");
            return;
        }
        Reply reply;
        if (fault && fault->htmlBody)
            reply = Reply::text(fault->status ? fault->status : 200, "text/html; charset=utf-8", kHtmlPage);
        else if (fault && !fault->body.empty())
            reply = Reply::json(fault->body, fault->status ? fault->status : 200);
        else if (fault && fault->status)
            reply = Reply::text(fault->status, "text/html",
                                "<html><body><h1>" + std::to_string(fault->status) + "</h1></body></html>\n");
        else
            reply = route(request, base);
        // httplib would cut any answer to a Range it parsed, the API's too:
        // only files take ranges, and send() applies them itself.
        const_cast<httplib::Request&>(in).ranges.clear();
        send(reply, fault ? *fault : Fault{}, request.header("Range"), out);
    }

    void send(const Reply& reply, const Fault& fault, const std::string& rangeHeader, httplib::Response& out)
    {
        out.status = reply.status;
        const int64_t stallAt = fault.stallAfterBytes, endAt = fault.endAfterBytes;
        const bool limited = stallAt >= 0 || endAt >= 0;
        const int64_t limit = !limited      ? INT64_MAX
                              : stallAt < 0 ? endAt
                              : endAt < 0   ? stallAt
                                            : std::min(stallAt, endAt);
        const bool stall = stallAt >= 0 && stallAt == limit;
        // Bytes from `offset` that may still leave; at the limit a stall holds until the server stops.
        auto allowed = [this, limit, stall](int64_t offset, size_t wanted) -> size_t {
            if (offset < limit)
                return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(wanted), limit - offset));
            if (stall)
                wait(-1);
            return 0;
        };
        if (reply.stream) {
            // The whole body leaves in one call of the provider; returning
            // false drops the connection, so only a complete body ends well.
            auto pumpAll = [this, make = reply.stream, allowed](httplib::DataSink& sink) {
                int64_t sent = 0;
                detail::Pump pump;
                pump.write = [&](const char* data, size_t size) {
                    // Up to the limit, and then (for a stall) held there.
                    while (size > 0) {
                        const size_t n = allowed(sent, size);
                        if (n == 0 || !sink.write(data, n))
                            return false;
                        sent += static_cast<int64_t>(n);
                        data += n;
                        size -= n;
                    }
                    return true;
                };
                pump.sleep = [this](int ms) { return wait(ms); };
                make(pump);
                return pump.complete;
            };
            if (reply.streamLength >= 0) {
                out.set_content_provider(static_cast<size_t>(reply.streamLength), reply.contentType,
                                         [pumpAll](size_t, size_t, httplib::DataSink& sink) { return pumpAll(sink); });
            } else {
                out.set_chunked_content_provider(reply.contentType, [pumpAll](size_t, httplib::DataSink& sink) {
                    if (!pumpAll(sink))
                        return false;
                    sink.done();
                    return true;
                });
            }
            return;
        }
        auto body = reply.body ? reply.body : std::make_shared<const std::string>();
        // What leaves of the body: all of it, or the range of a file.
        size_t from = 0, length = body->size();
        if (reply.byteRanges && reply.status == 200) {
            out.set_header("Accept-Ranges", "bytes");
            const std::string total = std::to_string(body->size());
            const ByteRange range = byteRange(rangeHeader, static_cast<int64_t>(body->size()));
            if (range.kind == ByteRange::Unsatisfiable) {
                out.status = 416;
                out.set_header("Content-Range", "bytes */" + total);
                out.set_content("<html><body><h1>416</h1></body></html>\n", "text/html");
                return;
            }
            if (range.kind == ByteRange::Slice) {
                out.status = 206;
                out.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                    std::to_string(range.last) + "/" + total);
                from = static_cast<size_t>(range.first);
                length = static_cast<size_t>(range.last - range.first + 1);
            }
        }
        if (limited) {
            out.set_content_provider(length, reply.contentType,
                                     [body, from, allowed](size_t offset, size_t wanted, httplib::DataSink& sink) {
                                         const size_t n = allowed(static_cast<int64_t>(from + offset),
                                                                  std::min<size_t>(wanted, 1 << 18));
                                         return n > 0 && sink.write(body->data() + from + offset, n);
                                     });
        } else if (fault.bytesPerSecond > 0) {
            // A twentieth of a second's worth at a time, so progress shows all along.
            const size_t piece = static_cast<size_t>(std::max<int64_t>(1, fault.bytesPerSecond / 20));
            out.set_content_provider(length, reply.contentType,
                                     [this, body, from, piece](size_t offset, size_t wanted, httplib::DataSink& sink) {
                                         if (offset > 0 && !wait(50))
                                             return false;
                                         const size_t n = std::min(wanted, piece);
                                         return sink.write(body->data() + from + offset, n);
                                     });
        } else if (fault.closeMidBody) {
            // Announce the whole length, send half, and let httplib drop the connection.
            const size_t announced = std::max<size_t>(length, 64);
            const size_t sent = length / 2;
            out.set_content_provider(announced, reply.contentType,
                                     [body, from, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < sent)
                                             sink.write(body->data() + from + offset, sent - offset);
                                         return false;
                                     });
        } else if (length <= 64 * 1024) {
            out.set_content(body->substr(from, length), reply.contentType);
        } else {
            out.set_content_provider(length, reply.contentType,
                                     [body, from](size_t offset, size_t wanted, httplib::DataSink& sink) {
                                         return sink.write(body->data() + from + offset,
                                                           std::min<size_t>(wanted, 1 << 18));
                                     });
        }
    }
};

Server::Server(Options options) : d(std::make_unique<Impl>(options)) {}

Server::~Server()
{
    // The worker threads use the Impl, so they must have ended before it is destroyed.
    stop();
}

namespace {

// Both sockets serve the same routes with the same settings.
void configure(httplib::Server& http, std::function<void(const httplib::Request&, httplib::Response&)> handler)
{
    // Held (noAnswer) requests each keep a worker; leave plenty for the rest.
    http.new_task_queue = [] { return new httplib::ThreadPool(64); };
    http.set_keep_alive_timeout(2);
    // Headers and body leave in separate writes; without this each answer waits for a delayed ACK.
    http.set_tcp_nodelay(true);
    // httplib's default adds SO_REUSEPORT, with which a second line binds a
    // port already taken and the two share its connections unnoticed.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_keep_alive_max_count(100);
    // Every path goes to the one handler, and Impl::route tells them apart. httplib answers HEAD
    // through the Get routes.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    // httplib answers 416 to a Range it cannot parse before any route runs.
    // Such a header is ignored instead, as one in a unit not understood must be.
    http.set_error_handler(httplib::Server::HandlerWithResponse([handler](const httplib::Request& in, httplib::Response& out) {
        // A 416 from send() always carries Content-Range, so its absence marks one that httplib
        // produced before routing. Without that check a genuine 416 would run the handler twice
        // and be logged twice.
        if (out.status != 416 || out.has_header("Content-Range") || (in.method != "GET" && in.method != "HEAD"))
            return httplib::Server::HandlerResponse::Unhandled;
        handler(in, out);
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
        out.status = 500;
        out.set_content("<html><body><h1>500</h1></body></html>", "text/html");
    });
}

// Takes the server over and serves it on a thread of its own; port 0 lets the system pick a free
// one. When binding fails the listener is left untouched, so its server stays null and start() can
// be tried again.
bool listen(Listener& listener, std::unique_ptr<httplib::Server> http, int port)
{
    int bound = port;
    if (port == 0)
        bound = http->bind_to_any_port("127.0.0.1");
    else if (!http->bind_to_port("127.0.0.1", port))
        bound = -1;
    if (bound <= 0)
        return false;
    listener.port = bound;
    // Reset before the thread starts, since an earlier run left it true and the wait below would
    // end too soon.
    listener.finished = false;
    listener.server = std::move(http);
    listener.thread = std::thread([&listener] {
        // Blocks until the server is stopped and its workers are done; the flag set after it is
        // what stop() polls.
        listener.server->listen_after_bind();
        listener.finished = true;
    });
    // stop() may only run once the accept loop has started.
    while (!listener.server->is_running() && !listener.finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

} // namespace

// A second call while running returns true and ignores its port. When any TLS step fails, stop()
// takes the plain listener down again, so a false result leaves nothing serving.
bool Server::start(int port)
{
    if (d->plain.server)
        return true;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    auto http = std::make_unique<httplib::Server>();
    configure(*http, [this](const httplib::Request& in, httplib::Response& out) { d->handle(in, out, false); });
    if (!listen(d->plain, std::move(http), port))
        return false;
    d->port = d->plain.port;
    if (!d->state.options.tls)
        return true;

    // Made once and then reused. The file goes to the configured path, or to the working directory
    // when none is given.
    if (!d->identity.cert) {
        d->certificatePath = d->state.options.certificatePath.empty() ? d->state.workDir + "/certificado.pem"
                                                                      : d->state.options.certificatePath;
        if (!d->identity.make(d->certificatePath)) {
            stop();
            return false;
        }
    }
    auto tls = std::make_unique<httplib::SSLServer>(d->identity.cert, d->identity.key);
    if (!tls->is_valid()) {
        std::fprintf(stderr, "fakeline: el servidor TLS no acepta el certificado\n");
        stop();
        return false;
    }
    configure(*tls, [this](const httplib::Request& in, httplib::Response& out) { d->handle(in, out, true); });
    if (!listen(d->tls, std::move(tls), d->state.options.tlsPort)) {
        stop();
        return false;
    }
    // Done only after binding, because with port 0 the number is not known earlier.
    d->state.setTlsBase(d->tlsBaseUrl());
    return true;
}

// The order matters: stop accepting, cut connections and wake waiting handlers until both loops
// have finished, then join and destroy.
void Server::stop()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (!d->plain.server && !d->tls.server)
        return;
    for (Listener* listener : {&d->plain, &d->tls})
        if (listener->server)
            listener->server->stop();
    auto running = [this] {
        return (d->plain.server && !d->plain.finished) || (d->tls.server && !d->tls.finished);
    };
    // Repeated every 5 ms because a worker may still pick up a connection accepted just before the
    // stop, which a single pass would miss.
    while (running()) {
        // Connections are cut before stopping is set, so a handler woken from a held request finds
        // its socket already shut and the client sees no answer.
        for (Listener* listener : {&d->plain, &d->tls})
            if (listener->server && !listener->finished)
                cutConnections(listener->port);
        {
            std::lock_guard lock(d->mutex);
            d->stopping = true;
        }
        d->wake.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The thread still uses the server object until it ends, so the join must come before the
    // reset. A null server is also what lets start() run again.
    for (Listener* listener : {&d->plain, &d->tls}) {
        if (listener->thread.joinable())
            listener->thread.join();
        listener->server.reset();
    }
    d->state.setTlsBase({});
}

int Server::tlsPort() const
{
    return d->tls.server ? d->tls.port : 0;
}

std::string Server::tlsBaseUrl() const
{
    return d->tlsBaseUrl();
}

// Empty unless TLS is being served, even if a certificate was made in an earlier run.
std::string Server::certificatePath() const
{
    return d->tls.server ? d->certificatePath : std::string();
}

std::string Server::installer() const
{
    return *d->state.installer.body;
}

std::string Server::installerDigest() const
{
    return d->state.installer.digest;
}

std::string Server::installerLog() const
{
    return d->state.installer.log;
}

void Server::setInstallerServing(const InstallerServing& serving)
{
    d->state.setInstallerServing(serving);
}

// Keeps the last bound port after stop(), and is 0 before the first start.
int Server::port() const
{
    return d->port;
}

std::string Server::baseUrl() const
{
    return d->baseUrl();
}

bool Server::prepareStream(const std::string& path)
{
    return detail::prepareStream(d->state, path);
}

// A fault with the same path, action and absence flag is replaced; others are kept beside it and
// ranked by weight for each request.
void Server::setFault(const Fault& fault)
{
    std::lock_guard lock(d->mutex);
    std::erase_if(d->faults, [&](const Fault& f) {
        return f.path == fault.path && f.action == fault.action && f.actionMustBeAbsent == fault.actionMustBeAbsent;
    });
    d->faults.push_back(fault);
}

void Server::clearFault(const std::string& path, const std::string& action)
{
    std::lock_guard lock(d->mutex);
    std::erase_if(d->faults, [&](const Fault& f) { return f.path == path && f.action == action; });
}

void Server::clearFaults()
{
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}

void Server::setSpeedMbps(double mbps)
{
    d->state.setSpeedMbps(mbps);
}

// Changes a copy of the list and hands the whole back through setAccounts. An unknown user changes
// nothing.
void Server::setMaxConnections(const std::string& user, int max)
{
    std::vector<Account> accounts = d->state.accounts();
    for (Account& a : accounts)
        if (a.username == user)
            a.maxConnections = max;
    d->state.setAccounts(std::move(accounts));
}

void Server::setEnforceConnections(bool on)
{
    d->state.setEnforceConnections(on);
}

int Server::openStreams(const std::string& user) const
{
    return d->state.openStreams(user);
}

std::vector<std::string> Server::failureReports() const
{
    return d->state.failureReports();
}

void Server::clearFailureReports()
{
    d->state.clearFailureReports();
}

void Server::setPanelConfig(const std::string& json)
{
    d->state.setPanelConfig(json);
}

void Server::setAccounts(std::vector<Account> accounts)
{
    d->state.setAccounts(std::move(accounts));
}

// A reference into the server's own state, valid only as long as the Server lives.
const Catalogue& Server::catalogue() const
{
    return d->state.catalogue;
}

PanelProfiles& Server::profiles()
{
    return d->state.profiles;
}

// Returns a copy made under the lock, since workers may append to the log at any time.
std::vector<Request> Server::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

// The path must be equal, with no wildcards as in faults. An empty action counts requests with any
// action, unless actionMustBeAbsent restricts it to those without one.
int Server::count(const std::string& path, const std::string& action, bool actionMustBeAbsent) const
{
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const Request& r : d->log) {
        const std::string a = r.param("action");
        n += r.path == path && (action.empty() || a == action) && (!actionMustBeAbsent || a.empty());
    }
    return n;
}

void Server::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

} // namespace fakeline
