#pragma once
// Pieces shared by the server's sources. Nothing here includes httplib: only
// server.cpp speaks HTTP, the routes work on Request and Reply.
#include "fakeline.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <optional>

struct x509_st;
struct evp_pkey_st;

namespace fakeline::detail {

// How an endless body leaves: `write` is false once the client has gone (or a
// fault ended the body), `sleep` false once the server stops.
struct Pump {
    std::function<bool(const char* data, size_t size)> write;
    std::function<bool(int ms)> sleep;
    // Set by a body that ended as it should; otherwise the connection is
    // dropped without the body's proper end.
    bool complete = false;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::shared_ptr<const std::string> body;
    std::function<void(Pump&)> stream; // set: a body made while it is sent
    int64_t streamLength = -1;         // with `stream`: the length announced; -1 sends it chunked
    bool byteRanges = false;           // a file: a Range request gets that part of `body`

    static Reply json(std::string text, int status = 200);
    static Reply shared(std::shared_ptr<const std::string> text);
    static Reply text(int status, std::string contentType, std::string text);
    static Reply notFound();
};

// The update installer the panel serves, made once per server.
struct Installer {
    std::shared_ptr<const std::string> body;
    std::string digest; // SHA-256, lower-case hex
    std::string log;    // the file the script appends its runs to
};

// Everything the routes read; the server owns one.
struct State {
    explicit State(const Options& options);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Options options;
    Catalogue catalogue;
    PanelProfiles profiles;

    // The events service's clock (Options::eventsClock, or the system's) and
    // the moment its matches are timed from: this server's start, on a
    // quarter of an hour, so kick-off times hold for the whole run.
    [[nodiscard]] int64_t eventsNow() const;
    int64_t eventsAnchor = 0;

    [[nodiscard]] std::vector<Account> accounts() const;
    void setAccounts(std::vector<Account> accounts);
    [[nodiscard]] std::string panelConfig() const;
    void setPanelConfig(std::string json);

    void addFailureReport(std::string body);
    [[nodiscard]] std::vector<std::string> failureReports() const;
    void clearFailureReports();
    void setSpeedMbps(double mbps);
    // A live stream of `user` starts: held until the returned handle goes;
    // none when the line refuses it (enforcing and `max` already open).
    [[nodiscard]] std::shared_ptr<void> holdStream(const std::string& user, int max);
    [[nodiscard]] int openStreams(const std::string& user) const;
    void setEnforceConnections(bool on);
    // When `bytes` more may leave at the line's speed, counted with every
    // download that shares it (steady-clock nanoseconds).
    int64_t reserveBytes(size_t bytes);

    // A folder of this server's own (log, certificate), removed with it.
    std::string workDir;
    Installer installer;
    [[nodiscard]] InstallerServing installerServing() const;
    void setInstallerServing(const InstallerServing& serving);
    [[nodiscard]] std::string tlsBase() const;
    void setTlsBase(std::string base);

    // List answers are large and never change: built once per base URL.
    template <class Make> std::shared_ptr<const std::string> cached(const std::string& key, Make make)
    {
        std::lock_guard lock(cacheMutex);
        auto& slot = cache[key];
        if (!slot)
            slot = std::make_shared<const std::string>(make());
        return slot;
    }

private:
    mutable std::mutex mutex;
    std::vector<Account> accounts_;
    std::string panelConfig_;
    std::vector<std::string> failureReports_;
    double speedMbps_ = 50;
    bool enforceConnections_ = false;
    InstallerServing installerServing_;
    std::string tlsBase_;
    std::map<std::string, int> openStreams_;
    int64_t lineFreeAtNs_ = 0;
    std::mutex cacheMutex;
    std::map<std::string, std::shared_ptr<const std::string>> cache;
};

// Routes. `base` is the server's address as the client reached it.
Reply playerApi(State& state, const Request& request, const std::string& base);
Reply panel(State& state, const Request& request, const std::string& base);
Reply image(const std::string& path);
// /live/, /movie/ and /series/ (streams.cpp).
Reply stream(State& state, const Request& request, const std::string& base);
bool prepareStream(State& state, const std::string& path);
// The fault a signal-test stream answers with (streams.cpp); none for
// every other path.
std::optional<Fault> streamTrouble(const State& state, const std::string& path);

// The installer (installer.cpp): the script for a log file, and its download.
Installer makeInstaller(const std::string& logPath);
Reply installerDownload(State& state, const Request& request);
// The digest the configuration advertises: the file's, or another when told to lie.
std::string advertisedDigest(const State& state);

// A key and a self-signed certificate for 127.0.0.1 and localhost (tls.cpp).
struct TlsIdentity {
    x509_st* cert = nullptr;
    evp_pkey_st* key = nullptr;
    TlsIdentity() = default;
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;
    // Makes both, valid for a few days from now, and writes the certificate
    // as PEM to `pemPath`; false (with the reason on stderr) when it cannot.
    bool make(const std::string& pemPath);
};
std::string sha256Hex(std::string_view bytes);

// The demo account's profiles of a new panel (demo_profiles.cpp), for the
// hosts a client on this machine reaches the line by.
void seedDemoProfiles(PanelProfiles& profiles, const Catalogue& catalogue, const std::vector<Account>& accounts,
                      int movieSeconds);

// Answers of the player API (answers.cpp).
std::string categoriesJson(const std::vector<Category>& categories, bool quirks);
enum class ListKind { Live, Vod, Series };
// `strayElements`: a text element near the start of a full list, which a
// tolerant reader skips.
std::string streamsJson(const Catalogue& catalogue, ListKind kind, const std::string& base, bool quirks,
                        const std::string& categoryFilter, bool strayElements = false);
std::string vodInfoJson(const Catalogue& catalogue, int streamId, const std::string& base, bool quirks);
std::string seriesInfoJson(const Catalogue& catalogue, int seriesId, const std::string& base, bool quirks);
std::string shortEpgJson(const Catalogue& catalogue, int streamId, int limit, int64_t now);
// get_simple_data_table: the same programmes from a day before `now` to a day after.
std::string epgTableJson(const Catalogue& catalogue, int streamId, int64_t now);

// The whole line's guide as XMLTV, handed to `write` in pieces (false from it stops).
// What xmltv.php makes (its own query parameters, for benchmarks): `days`
// days from yesterday's midnight (0: to half a day ahead), the first
// `channels` guided channels (0: all), and descriptions unique to each
// programme as real guides have them (`unique=1`) rather than a few repeated.
struct XmltvShape {
    int days = 0;
    int channels = 0;
    bool uniqueDescriptions = false;
};
void xmltv(const Catalogue& catalogue, int64_t now, const std::function<bool(const std::string&)>& write,
           const XmltvShape& shape = {});
// xmltv.php and both catch-up forms (player_api.cpp, streams.cpp).
Reply xmltvReply(State& state, const Request& request);
Reply timeshift(State& state, const Request& request);

// Images (images.cpp).
std::string encodePng(int width, int height, const std::string& rgb);

// Deterministic mixing of a few numbers into one, for stable per-element choices.
inline uint64_t mix(uint64_t a, uint64_t b = 0, uint64_t c = 0)
{
    uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
                 (c + 0x85157AF5ull) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 32);
}

std::string base64(std::string_view bytes);
std::string utcText(int64_t seconds); // "YYYY-MM-DD HH:MM:SS"
// The line's clock: its "timezone" is America/Mexico_City, six hours behind
// UTC all year; catch-up start times are read on it.
inline constexpr int64_t kServerUtcOffset = -6 * 3600;
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

} // namespace fakeline::detail
