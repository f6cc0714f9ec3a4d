#pragma once
// A fake IPTV line and brand panel on loopback, for tests and the demo.
// Serves the player API, a generated deterministic catalogue, images, and the
// panel under /panel. Every path can be told to misbehave.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fakeline {

struct Account {
    std::string username;
    std::string password;
    std::string status = "Active"; // "Active", "Expired", "Disabled", "Banned"
    int64_t expDate = 0;           // seconds since epoch; 0 = never (sent as null)
    int maxConnections = 1;
    std::vector<std::string> allowedOutputFormats = {"m3u8", "ts", "rtmp"};
    // How the server reacts when this account signs in:
    //   0 = normal answer (auth 1), 401/403 = that status, any other value = that status too.
    // The same status answers every action of the account.
    int httpStatus = 0;
};

enum class Size { Small, Demo, Large };

// Sizes of the generated catalogue; the presets fill these.
struct CatalogueSize {
    int liveCategories = 0, channels = 0;
    int vodCategories = 0, movies = 0;
    int seriesCategories = 0, series = 0;
    static CatalogueSize preset(Size size);
};

// The generated catalogue as a tolerant reader ends up seeing it: names
// trimmed, ids as text where the records keep text, "mp4" for a missing
// extension, "tmdb" when "tmdb_id" is absent. Image fields are paths on the
// server ("/img/poster/100001.png"; "" when the element has none).
struct Category {
    std::string id;
    std::string name;
};

struct Channel {
    int streamId = 0;
    int num = 0;
    std::string name;
    std::string categoryId;
    std::string logo;
    std::string epgChannelId;
    bool hasEpg = true; // false: get_short_epg answers an empty guide
    int archiveDays = 0; // catch-up kept for that many days ("tv_archive"); 0: none
    uint16_t shape = 0; // how the element is sent (types, nulls, missing keys)
    std::string trouble; // a signal test's way of failing (Catalogue::addSignalTests); "" plays
};

struct Movie {
    int streamId = 0;
    int num = 0;
    std::string name;
    std::string categoryId;
    std::string poster;
    std::string rating;    // as asStr reads it: "7.5", "" ...
    std::string extension; // effective: "mp4" when served empty or missing
    int64_t added = 0;
    std::string tmdbId;
    std::string genre;
    int year = 0;
    int durationSecs = 0;
    uint16_t shape = 0;
    std::string trouble; // as for Channel
};

struct Series {
    int seriesId = 0;
    int num = 0;
    std::string name;
    std::string categoryId;
    std::string cover;
    std::string rating;
    std::string genre;
    std::string releaseDate; // "YYYY-MM-DD"
    int64_t lastModified = 0;
    int seasons = 0;
    uint16_t shape = 0;
};

struct Episode {
    int id = 0;
    int season = 0;
    int episodeNum = 0;
    std::string title;
    std::string extension; // effective, as for Movie
    int durationSecs = 0;
};

struct Catalogue {
    std::vector<Category> liveCategories, vodCategories, seriesCategories;
    std::vector<Channel> channels;
    std::vector<Movie> movies;
    std::vector<Series> series;
    uint32_t seed = 0;
    bool quirks = true;

    // `demoNames`: names decorated with tags, prefixes and near-duplicates.
    // `quirks`: elements are sent in the untidy shapes real servers use.
    static Catalogue generate(const CatalogueSize& size, uint32_t seed, bool demoNames, bool quirks = true);
    // Appends a live category and a film category of streams that fail on
    // purpose, one way each, named after how ("Canal de prueba: caído"), so
    // the app's fault watch can be seen at work. Their troubles, for every
    // account: "caido" answers 404; "sin_respuesta" never answers;
    // "se_congela" stalls after a few seconds of picture; "se_corta" ends the
    // connection after a few seconds; "no_es_video" answers a web page.
    void addSignalTests();
    // Episodes of a series, season after season, each season by episode number.
    [[nodiscard]] std::vector<Episode> episodes(const Series& series) const;
    [[nodiscard]] const Channel* channel(int streamId) const;
    [[nodiscard]] const Movie* movie(int streamId) const;
    [[nodiscard]] const Series* show(int seriesId) const;
};

// A switch that makes one path misbehave. Matching: `path` is the request path
// ("/player_api.php", "/panel/config.json"), or a prefix when it ends in '*'
// ("/img/*"); when `action` is not empty the query's "action" (a POST's JSON
// body's, for the panel's services) must equal it too;
// with actionMustBeAbsent only requests without an action match (the sign-in).
// Effects apply in this order: delay, then noAnswer, then htmlBody/body/status
// (replacing the answer), then closeMidBody (cutting whichever answer is sent).
struct Fault {
    std::string path;
    std::string action;
    bool actionMustBeAbsent = false;
    int status = 0;            // non-zero: answer with this status
    bool htmlBody = false;     // answer 200 (or `status`) with an HTML page
    std::string body;          // non-empty: answer 200 (or `status`) with these bytes, as JSON
    int delayMs = 0;           // wait before answering
    bool noAnswer = false;     // accept and never answer (until the server stops)
    bool closeMidBody = false; // send headers and part of the body, then close
    // Byte offsets into the body (a range request counts from the file's
    // start; a live stream from the first byte of the connection); -1 = off.
    int64_t stallAfterBytes = -1; // send up to here, then hold the connection silently
    int64_t endAfterBytes = -1;   // send up to here, then close the connection
    std::string redirectTo;       // non-empty: answer 302 with this Location
    int64_t bytesPerSecond = 0;   // above 0: the body leaves no faster than this, in small pieces
};

struct Request {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;  // decoded query and form params
    std::multimap<std::string, std::string> headers; // names as the client sent them
    std::string body;

    // First value or ""; header names compare without case.
    [[nodiscard]] std::string param(const std::string& name) const;
    [[nodiscard]] std::string header(const std::string& name) const;
    [[nodiscard]] bool hasParam(const std::string& name) const;
};

// How the panel serves the update installer (descargas/MIRALTV-Setup-12.exe).
struct InstallerServing {
    bool contentLength = true; // false: chunked, with no length announced
    int64_t bytesPerSecond = 0; // above 0: no faster than this
    // The configuration's "sha256" names other bytes than the file's.
    bool wrongDigest = false;
    // The whole length is announced, half the body sent, then the connection dropped.
    bool breakHalfway = false;
};

struct Options {
    Size size = Size::Small;
    CatalogueSize custom; // used when any count is non-zero
    uint32_t seed = 7;
    bool quirks = true;            // mix the untidy shapes real servers send into the answers
    // One text element near the start of each full stream list, as some
    // panels send; off by default since strict readers reject the list.
    bool strayElements = false;
    std::vector<Account> accounts; // empty: standardAccounts()
    // Panel's config.json document; empty: "{}" (the demo names the server).
    std::string panelConfig;
    // Placeholders replaced in panelConfig: "{base}" by the base URL the
    // client reached, "{tls_base}" by tlsBaseUrl() (the plain base without
    // TLS), "{installer_sha256}" by the installer's advertised digest.

    // Stream clips are made with ffmpeg on first use and kept in mediaDir
    // (empty: "fakeline-media-{uid}" in the temporary directory) for later runs.
    std::string mediaDir;
    int movieSeconds = 60; // length of every movie and episode
    // How fast a live TS connection runs against its clip's clock (1: real
    // time): more fills a paused player's buffer with half an hour in moments.
    double livePace = 1;
    // Which catch-up forms the line answers: /timeshift/... and /streaming/timeshift.php.
    bool catchupPath = true;
    bool catchupScript = true;
    // The line's speed as panel/velocidad.bin serves it, shared by all its
    // downloads at once (megabits a second).
    double speedMbps = 50;
    // Add the signal-test streams (Catalogue::addSignalTests); the fakeline
    // program does unless told not to.
    bool signalTests = false;
    // Where the panel's profiles and their libraries are kept across runs
    // (created when missing); empty: in memory only.
    std::string stateDir;
    // A new panel (isNew: no state kept yet) starts the demo account with
    // two profiles, an adult one and a kids one, each with favourites and a
    // film left half-way, as a subscriber's line would have; the fakeline
    // program does unless told not to.
    bool demoProfiles = false;
    // The panel's clock for the day's matches (seconds since the epoch);
    // empty: the system's. Their kick-off times are set from it once, when
    // the server is made, and their states follow it from then on.
    std::function<int64_t()> eventsClock;
    // Refuse a live stream (403) while the account already has
    // `maxConnections` of them open, as a real line does; off by default.
    bool enforceConnections = false;
    // Also serve every route over TLS on a port of its own (tlsPort; 0 picks
    // a free one), with a self-signed certificate for 127.0.0.1 and localhost
    // made at start and written as PEM to certificatePath (empty: a file in
    // the server's own temporary folder). Off by default: making the key
    // costs a little on every start.
    bool tls = false;
    int tlsPort = 0;
    std::string certificatePath;
    InstallerServing installer;
    // Serve the line (the player API, guide, images and streams) under this
    // folder only ("/xc": "http://host/xc/player_api.php"), as some
    // providers do; the panel stays at /panel. Empty: at the root.
    std::string folder;
    // Served as the installer instead of the script when set: a program of
    // the caller's own, for a system that cannot run a shell script.
    std::string installerFile;
};

// A profile as the panel's profiles service keeps it.
struct PanelProfile {
    int64_t id = 0; // given by the panel
    std::string name;
    std::string color = "#E53935";
    bool kid = false;
    std::string avatar;
};

// The panel's profiles service (perfiles.php): profiles per account and one
// library document per profile with an "updated" stamp that grows on every
// stored change. Tests read and change it to play the line's other devices.
class PanelProfiles {
public:
    // `stateDir` empty: kept in memory. Otherwise loaded from and saved to a
    // file there after every change; a file that cannot be read is set aside.
    explicit PanelProfiles(const std::string& stateDir = {});
    ~PanelProfiles();
    PanelProfiles(const PanelProfiles&) = delete;
    PanelProfiles& operator=(const PanelProfiles&) = delete;

    // Nothing was kept from an earlier run: no state folder, or no file in it
    // yet (a file set aside as unreadable counts as kept).
    [[nodiscard]] bool isNew() const;
    [[nodiscard]] std::vector<PanelProfile> list(const std::string& account) const;
    int64_t add(const std::string& account, PanelProfile profile); // returns the new id
    // The stored "data" object as JSON text ("{}" when none) and its stamp (0 when none).
    [[nodiscard]] std::string data(const std::string& account, int64_t id) const;
    [[nodiscard]] int64_t updated(const std::string& account, int64_t id) const;
    // Stores a "data" object as a "put" would; returns the new stamp.
    int64_t setData(const std::string& account, int64_t id, const std::string& json);

    // What "list" answers besides the profiles: "max" always, "colors" and
    // "avatar_base" only when set.
    void setMax(int max);
    void setColors(std::vector<std::string> colors);
    void setAvatarBase(std::string base);

    // The "action" of every call received, oldest first.
    [[nodiscard]] std::vector<std::string> actions() const;
    void clearActions();

    // One call: the request body in, the answer's status and body out.
    [[nodiscard]] std::pair<int, std::string> handle(const std::string& body);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Accounts of standardAccounts(); their passwords are the constants below.
inline constexpr const char* kDemoUser = "demo";
inline constexpr const char* kDemoPass = "demo1234";
inline constexpr const char* kExpiredUser = "vencido"; // auth 1, "Expired", exp_date 3 days ago
inline constexpr const char* kExpiredPass = "vencido1";
inline constexpr const char* kSuspendedUser = "suspendido"; // HTTP 403
inline constexpr const char* kSuspendedPass = "x";
inline constexpr const char* kDisabledUser = "desactivado"; // auth 1, "Disabled"
inline constexpr const char* kDisabledPass = "desactivado1";
inline constexpr const char* kForeverUser = "sinfecha"; // auth 1, "Active", exp_date null
inline constexpr const char* kForeverPass = "sinfecha1";
inline constexpr const char* kLastDayUser = "ultimodia"; // auth 1, "Active", expires tonight
inline constexpr const char* kLastDayPass = "ultimodia1";

class Server {
public:
    explicit Server(Options options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. Returns false when it cannot bind.
    // Returns once the socket accepts connections.
    bool start(int port = 0);
    // Returns within a fraction of a second, also with keep-alive clients and
    // held (noAnswer) requests: their connections are cut.
    void stop();
    [[nodiscard]] int port() const;
    [[nodiscard]] std::string baseUrl() const; // "http://127.0.0.1:PORT"
    // The TLS side (Options::tls), once started; 0 and "" without it.
    [[nodiscard]] int tlsPort() const;
    [[nodiscard]] std::string tlsBaseUrl() const;      // "https://127.0.0.1:PORT"
    [[nodiscard]] std::string certificatePath() const; // the PEM a client trusts

    // The update installer: a shell script that appends one line per run to
    // installerLog() ("ran: PATH | cwd: DIR | args: [A] [B]...") and exits 0.
    static constexpr const char* kInstallerPath = "/panel/descargas/MIRALTV-Setup-12.exe";
    [[nodiscard]] std::string installer() const;       // its bytes
    [[nodiscard]] std::string installerDigest() const; // its SHA-256, lower-case hex
    [[nodiscard]] std::string installerLog() const;
    void setInstallerServing(const InstallerServing& serving);

    void setFault(const Fault& fault); // replaces any fault with the same path and action
    void clearFault(const std::string& path, const std::string& action = {});
    void clearFaults();
    void setPanelConfig(const std::string& json); // with the placeholders of Options::panelConfig
    void setAccounts(std::vector<Account> accounts);
    // panel/velocidad.bin's speed from now on.
    void setSpeedMbps(double mbps);
    // What an account's "max_connections" says from now on (0: none given).
    void setMaxConnections(const std::string& user, int max);
    // Options::enforceConnections from now on.
    void setEnforceConnections(bool on);
    // Live streams of the account being sent right now.
    [[nodiscard]] int openStreams(const std::string& user) const;
    // Every body POSTed to panel/fallas.php, in order, as received (a body
    // that is not JSON is kept too, so a test can tell).
    [[nodiscard]] std::vector<std::string> failureReports() const;
    void clearFailureReports();

    [[nodiscard]] const Catalogue& catalogue() const;
    // Makes the clip behind a stream path ("/live/demo/demo1234/1001.ts") now
    // rather than on its first request; false when the path names no stream
    // of the catalogue or ffmpeg fails.
    bool prepareStream(const std::string& path);
    // The panel's profiles service and what it stores.
    [[nodiscard]] PanelProfiles& profiles();

    // Every request as received, faults included, oldest first.
    [[nodiscard]] std::vector<Request> requests() const;
    // Requests on `path`; with `action`, only those with that action; with
    // actionMustBeAbsent, only those without any (sign-ins).
    [[nodiscard]] int count(const std::string& path, const std::string& action = {},
                            bool actionMustBeAbsent = false) const;
    void clearRequests();

    // "demo" / "demo1234", Active, expires in 3 days (the upcoming-expiry
    // notice shows once a day), 2 connections.
    static Account demoAccount();
    static Account expiredAccount();
    static Account suspendedAccount();
    static Account disabledAccount();
    static Account foreverAccount(); // Active, no expiry date
    static Account lastDayAccount(); // Active, expires at 23:59 today (local time)
    static std::vector<Account> standardAccounts(); // the six above
    // The demo program's config.json: names the server ("{base}"), expiry
    // notices with a phone, kids patterns and the PIN 1234, advertising over
    // live TV (its own backdrops, soon and every minute), and an update to
    // build 12 ("1.0.11") from the TLS side.
    static std::string demoPanelConfig();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fakeline
