/*
 * Supplies the built-in test accounts and panel configuration, the helpers that build replies, and
 * the State that the routes share. State is built from Options: catalogue, profiles and accounts
 * first, then a temporary folder for the installer's log, which the destructor removes. The fields
 * with setters sit behind one mutex, and their getters return copies, so a caller keeps no
 * reference into them once the lock is gone. Live streams take a slot from holdStream, and
 * reserveBytes spaces out traffic on one simulated line.
 */
#include "detail.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stdlib.h>
#include <strings.h>

namespace fakeline {

namespace {

// Unix seconds, `days` times 86400 from now; a negative count gives a date already past. The cast
// comes before the multiplication, so a large count does not overflow int.
int64_t daysFromNow(int days)
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + int64_t(days) * 86400;
}

} // namespace

std::string Request::param(const std::string& name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

bool Request::hasParam(const std::string& name) const
{
    return params.count(name) > 0;
}

// HTTP header names ignore case, hence a walk over the headers instead of a lookup. The first
// match wins; no match gives an empty string.
std::string Request::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

Account Server::demoAccount()
{
    Account a;
    a.username = kDemoUser;
    a.password = kDemoPass;
    a.expDate = daysFromNow(3);
    // The multi-screen's four cells play on the demo.
    a.maxConnections = 4;
    return a;
}

Account Server::expiredAccount()
{
    Account a;
    a.username = kExpiredUser;
    a.password = kExpiredPass;
    a.status = "Expired";
    a.expDate = daysFromNow(-3);
    return a;
}

Account Server::suspendedAccount()
{
    Account a;
    a.username = kSuspendedUser;
    a.password = kSuspendedPass;
    a.status = "Banned";
    // stream() answers a non-zero httpStatus with that very code, while timeshift() treats such an
    // account as unknown and answers 401.
    a.httpStatus = 403;
    return a;
}

// The date lies 60 days ahead, so the status text is the one sign that this account is off.
Account Server::disabledAccount()
{
    Account a;
    a.username = kDisabledUser;
    a.password = kDisabledPass;
    a.status = "Disabled";
    a.expDate = daysFromNow(60);
    return a;
}

Account Server::foreverAccount()
{
    Account a;
    a.username = kForeverUser;
    a.password = kForeverPass;
    return a;
}

// Ends at 23:59:00 today in the machine's local time zone. Asked for at 10:15:00, it has 13 h 44
// min left; asked for at 23:59:30, it ended 30 seconds ago.
Account Server::lastDayAccount()
{
    Account a;
    a.username = kLastDayUser;
    a.password = kLastDayPass;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 0;
    a.expDate = std::mktime(&local);
    return a;
}

std::vector<Account> Server::standardAccounts()
{
    return {demoAccount(), expiredAccount(), suspendedAccount(), disabledAccount(), foreverAccount(), lastDayAccount()};
}

// The names in braces, such as {base}, are returned unfilled. In these raw literals \n stays a
// backslash and an n, which a JSON reader turns into a line break.
std::string Server::demoPanelConfig()
{
    // pin_sha is the SHA-256 of "1234".
    return R"({"windows":{"dns":"{base}","versionCode":12,"versionName":"1.0.11",)"
           R"("url":"{tls_base}/panel/descargas/MIRALTV-Setup-12.exe","sha256":"{installer_sha256}",)"
           R"("notes":"Mejoras en la guía y en la multipantalla.\nCorrecciones de errores."},)"
           R"("vencimiento":{"activo":true,"dias":5,"telefono":"+52 1 55 1234-5678"},)"
           // Soon and often, so a newcomer sees the advertising within a minute of live TV.
           R"("ads":{"enabled":true,"images":["{base}/img/backdrop/ad1.png","{base}/img/backdrop/ad2.png",)"
           R"("{base}/img/backdrop/ad3.png"],"first_delay_seconds":10,"every_minutes":1,"show_seconds":15,)"
           R"("position":"bottom_right","size_percent":25},)"
           R"("infantil":{"live":["INFANTIL","KIDS"],"vod":["INFANTIL","FAMILIA","KIDS"],)"
           R"("series":["INFANTIL","KIDS"],)"
           R"("pin_sha":"03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"}})";
}

namespace detail {

Reply Reply::json(std::string text, int status)
{
    Reply r;
    r.status = status;
    r.body = std::make_shared<const std::string>(std::move(text));
    return r;
}

Reply Reply::shared(std::shared_ptr<const std::string> text)
{
    Reply r;
    r.body = std::move(text);
    return r;
}

Reply Reply::text(int status, std::string contentType, std::string text)
{
    Reply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::make_shared<const std::string>(std::move(text));
    return r;
}

Reply Reply::notFound()
{
    return text(404, "text/html",
                "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n"
                "<center><h1>404 Not Found</h1></center>\r\n</body>\r\n</html>\r\n");
}

namespace {

// One non-zero count in options.custom selects the whole custom size: with just channels = 50, the
// other counts are taken from custom as they are and not from the preset.
CatalogueSize sizeOf(const Options& options)
{
    const CatalogueSize& c = options.custom;
    bool custom = c.liveCategories || c.channels || c.vodCategories || c.movies || c.seriesCategories || c.series;
    return custom ? c : CatalogueSize::preset(options.size);
}

} // namespace

State::State(const Options& options)
    : options(options),
      catalogue(Catalogue::generate(sizeOf(options), options.seed, options.size != Size::Small, options.quirks)),
      profiles(options.stateDir),
      accounts_(options.accounts.empty() ? Server::standardAccounts() : options.accounts),
      panelConfig_(options.panelConfig), speedMbps_(options.speedMbps),
      enforceConnections_(options.enforceConnections), installerServing_(options.installer)
{
    if (options.signalTests)
        catalogue.addSignalTests();
    if (options.demoProfiles && profiles.isNew())
        seedDemoProfiles(profiles, catalogue, accounts_, options.movieSeconds);
    eventsAnchor = eventsNow() / 900 * 900;
    // mkdtemp writes the real name over the six X's in the string's own buffer, so the path is
    // valid for use only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "fakeline-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("fakeline: no temporary folder");
    workDir = pattern;
    // Made even when an installer file is given: the file then replaces digest and body, and the
    // other fields stay as set here.
    installer = makeInstaller(workDir + "/installer.log");
    if (!options.installerFile.empty()) {
        std::ifstream in(options.installerFile, std::ios::binary);
        if (!in)
            throw std::runtime_error("fakeline: cannot read " + options.installerFile);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        installer.digest = sha256Hex(bytes);
        installer.body = std::make_shared<const std::string>(std::move(bytes));
    }
}

State::~State()
{
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
}

InstallerServing State::installerServing() const
{
    std::lock_guard lock(mutex);
    return installerServing_;
}

void State::setInstallerServing(const InstallerServing& serving)
{
    std::lock_guard lock(mutex);
    installerServing_ = serving;
}

std::string State::tlsBase() const
{
    std::lock_guard lock(mutex);
    return tlsBase_;
}

void State::setTlsBase(std::string base)
{
    std::lock_guard lock(mutex);
    tlsBase_ = std::move(base);
}

void State::addFailureReport(std::string body)
{
    std::lock_guard lock(mutex);
    failureReports_.push_back(std::move(body));
}

std::vector<std::string> State::failureReports() const
{
    std::lock_guard lock(mutex);
    return failureReports_;
}

void State::clearFailureReports()
{
    std::lock_guard lock(mutex);
    failureReports_.clear();
}

void State::setSpeedMbps(double mbps)
{
    std::lock_guard lock(mutex);
    speedMbps_ = mbps;
}

// Books `bytes` on the line and returns the steady-clock nanosecond at which sending may start; it
// does not wait itself. At 8 Mbit/s a byte takes 1000 ns, so 50,000 bytes fill 50 ms, and a second
// caller at the same moment gets a start 50 ms later. The speed floor keeps a setting of 0 from
// dividing by zero.
int64_t State::reserveBytes(size_t bytes)
{
    using namespace std::chrono;
    const int64_t now = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    std::lock_guard lock(mutex);
    const double bytesPerNs = std::max(speedMbps_, 0.001) * 1e6 / 8 / 1e9;
    // An idle line does not save up: a pause is no credit for a burst later.
    const int64_t start = std::max(now, lineFreeAtNs_);
    lineFreeAtNs_ = start + int64_t(double(bytes) / bytesPerNs);
    return start;
}

std::shared_ptr<void> State::holdStream(const std::string& user, int max)
{
    std::lock_guard lock(mutex);
    int& open = openStreams_[user];
    if (enforceConnections_ && max > 0 && open >= max)
        return nullptr;
    ++open;
    // Points at the state only to be non-null; the deleter just counts.
    return std::shared_ptr<void>(this, [this, user](void*) {
        std::lock_guard lock(mutex);
        --openStreams_[user];
    });
}

int State::openStreams(const std::string& user) const
{
    std::lock_guard lock(mutex);
    const auto it = openStreams_.find(user);
    return it == openStreams_.end() ? 0 : it->second;
}

void State::setEnforceConnections(bool on)
{
    std::lock_guard lock(mutex);
    enforceConnections_ = on;
}

int64_t State::eventsNow() const
{
    if (options.eventsClock)
        return options.eventsClock();
    return int64_t(std::time(nullptr));
}

std::vector<Account> State::accounts() const
{
    std::lock_guard lock(mutex);
    return accounts_;
}

// An empty list brings back the standard accounts, with their dates counted afresh from now.
void State::setAccounts(std::vector<Account> accounts)
{
    std::lock_guard lock(mutex);
    accounts_ = accounts.empty() ? Server::standardAccounts() : std::move(accounts);
}

std::string State::panelConfig() const
{
    std::lock_guard lock(mutex);
    return panelConfig_;
}

void State::setPanelConfig(std::string json)
{
    std::lock_guard lock(mutex);
    panelConfig_ = std::move(json);
}

} // namespace detail
} // namespace fakeline
