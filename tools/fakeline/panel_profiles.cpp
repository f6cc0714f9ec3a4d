// perfiles.php and the avatar catalogue of the fake panel.
#include "panel_profiles.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace fakeline {

using ojson = nlohmann::ordered_json;

namespace {

// The visible profile and the app's own data sit side by side but change apart: an update replaces
// only `profile`, while writing `data` is what moves `updated`. An `updated` of 0 means no data
// has been stored yet.
struct StoredProfile {
    PanelProfile profile;
    ojson data = ojson::object();
    int64_t updated = 0;
};

// Strips blanks at both ends and leaves inner ones. All-blank text must return early, since
// substr() would throw on npos; the empty result is what makes handle() refuse such a name.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// By default dump() throws on text that is not valid UTF-8; the replace handler puts U+FFFD in its
// place, so an answer can be built whatever the strings hold.
std::pair<int, std::string> answer(int status, const ojson& body) {
    return {status, body.dump(-1, ' ', false, ojson::error_handler_t::replace)};
}

std::pair<int, std::string> failure(int status, const std::string& error) {
    return answer(status, ojson{{"error", error}});
}

// Takes the id as a number or as text, so 7 and "7" both give 7. A missing id, a fraction or text
// without leading digits gives 0, which nextId never hands out because it starts at 1.
int64_t idOf(const ojson& body) {
    const auto it = body.find("id");
    if (it == body.end())
        return 0;
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->get<int64_t>();
    if (it->is_string())
        return std::atoll(it->get_ref<const std::string&>().c_str());
    return 0;
}

// A missing key and a value that is not a string both come back as empty text, so callers need a
// single test for empty.
std::string textOf(const ojson& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

namespace fs = std::filesystem;

// write() may take only part of the text, so the loop goes on from where it stopped. An
// interrupted call is tried again; a result of 0 counts as failure, or the loop could spin without
// end.
bool writeWhole(int fd, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

} // namespace

// All the state behind the mutex. The public methods take the lock and then call find() and
// save(), which do not lock themselves; the mutex is not recursive, so locking again in there
// would hang. load() runs from the constructor, before another thread can reach the object.
struct PanelProfiles::Impl {
    mutable std::mutex mutex;
    // Each list keeps the order of creation, which is also the order in the answers and on disk. A
    // request naming an unknown account leaves an empty list here.
    std::map<std::string, std::vector<StoredProfile>> accounts;
    // One counter for all accounts, so an id is not given out twice, not even after its profile is
    // deleted.
    int64_t nextId = 1;
    int64_t stamp = 1'700'000'000'000; // grows by one on every stored change
    // Checked when a request creates a profile; add() does not look at it.
    int max = 5;
    std::vector<std::string> colors;
    std::string avatarBase;
    std::vector<std::string> actions;
    fs::path file; // empty: nothing is kept on disk
    bool kept = false; // a file of an earlier run was there at start, readable or not

    // What a later run needs: the ids and stamps go on from where they were,
    // so that the app's copies never look newer than the panel's.
    void load(const fs::path& dir) {
        // The error_code overload reports failure without throwing. On failure `file` stays empty,
        // which turns save() into a no-op and leaves the profiles in memory only.
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "fakeline: no se pudo crear %s (%s); los perfiles no se guardan\n", dir.c_str(),
                         ec.message().c_str());
            return;
        }
        // Set before the check for an existing file, so that a first run, which has nothing to
        // read, still knows where to save.
        file = dir / "profiles.json";
        if (!fs::exists(file, ec))
            return;
        kept = true;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // at() throws on a missing key and get() on a wrong type, so one handler covers every kind
        // of damage. Profiles gather in `read` and reach `accounts` only at the end; a bad entry
        // halfway leaves no partial list behind.
        try {
            if (!in)
                throw std::runtime_error("unreadable");
            const ojson doc = ojson::parse(text.str());
            std::map<std::string, std::vector<StoredProfile>> read;
            for (const auto& [account, list] : doc.at("accounts").items())
                for (const ojson& p : list) {
                    StoredProfile stored;
                    stored.profile.id = p.at("id").get<int64_t>();
                    stored.profile.name = p.at("name").get<std::string>();
                    stored.profile.color = p.at("color").get<std::string>();
                    stored.profile.kid = p.at("kid").get<bool>();
                    stored.profile.avatar = p.at("avatar").get<std::string>();
                    stored.updated = p.at("updated").get<int64_t>();
                    stored.data = p.at("data");
                    // "get" hands this value out as the profile's data and "put" accepts nothing
                    // but an object, so the file is held to the same rule.
                    if (!stored.data.is_object())
                        throw std::runtime_error("data");
                    read[account].push_back(std::move(stored));
                }
            nextId = doc.at("next_id").get<int64_t>();
            stamp = doc.at("stamp").get<int64_t>();
            accounts = std::move(read);
        } catch (const std::exception&) {
            // Moved away so that the next save() does not overwrite what may still be rescued by
            // hand. `file` keeps its value, and saving goes on under the usual name.
            const fs::path aside = file.string() + ".bad";
            fs::rename(file, aside, ec);
            std::fprintf(stderr, "fakeline: no se pudo leer %s; queda aparte como %s y la línea empieza sin perfiles\n",
                         file.c_str(), aside.filename().c_str());
        }
    }

    // Called with the mutex held, after every change. The file is replaced
    // whole, so a line killed mid-write leaves the previous one.
    void save() const {
        if (file.empty())
            return;
        ojson byAccount = ojson::object();
        for (const auto& [account, list] : accounts) {
            // Accounts that were merely asked about have empty lists. Leaving them out loses
            // nothing, because an absent account reads the same as an empty one.
            if (list.empty())
                continue;
            ojson out = ojson::array();
            // Data that is not an object goes out as {}, since load() would reject the whole file
            // over a single such entry.
            for (const StoredProfile& p : list)
                out.push_back({{"id", p.profile.id},
                               {"name", p.profile.name},
                               {"color", p.profile.color},
                               {"kid", p.profile.kid},
                               {"avatar", p.profile.avatar},
                               {"updated", p.updated},
                               {"data", p.data.is_object() ? p.data : ojson::object()}});
            byAccount[account] = std::move(out);
        }
        const ojson doc = {{"next_id", nextId}, {"stamp", stamp}, {"accounts", std::move(byAccount)}};
        const std::string text = doc.dump(1, ' ', false, ojson::error_handler_t::replace) + "\n";
        // In the same directory as the target, because rename() replaces a file in one step only
        // within one file system. The process id keeps two running servers from writing into the
        // same temporary file.
        const fs::path temporary = file.string() + "." + std::to_string(getpid()) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // fsync() comes before the rename, so the final name does not come to point at contents
        // that have not reached the disk.
        bool written = fd >= 0 && writeWhole(fd, text) && ::fsync(fd) == 0;
        // close() stands first in the condition on purpose: after a failed write the other order
        // would skip it and leak the descriptor. Its own error counts as a failed save too.
        if (fd >= 0)
            written = ::close(fd) == 0 && written;
        std::error_code ec;
        if (written)
            fs::rename(temporary, file, ec);
        // The previous file stays as it was. The change remains in memory and goes out with the
        // next save that succeeds.
        if (!written || ec) {
            fs::remove(temporary, ec);
            std::fprintf(stderr, "fakeline: no se pudo guardar %s\n", file.c_str());
        }
    }

    // Returns a pointer into the account's vector: use it under the lock and before anything is
    // added to or erased from that list. Unlike operator[], the lookup creates no entry for an
    // unknown account.
    StoredProfile* find(const std::string& account, int64_t id) {
        auto it = accounts.find(account);
        if (it == accounts.end())
            return nullptr;
        for (StoredProfile& p : it->second)
            if (p.profile.id == id)
                return &p;
        return nullptr;
    }
    // The cast is sound because the other overload changes nothing, and the result is const again.
    const StoredProfile* find(const std::string& account, int64_t id) const {
        return const_cast<Impl*>(this)->find(account, id);
    }
};

// An empty directory name skips load(), so `file` stays empty and nothing is written to disk.
PanelProfiles::PanelProfiles(const std::string& stateDir) : d(std::make_unique<Impl>()) {
    if (!stateDir.empty())
        d->load(stateDir);
}
// Defined here, where Impl is a complete type, as destroying it through its owning pointer
// requires.
PanelProfiles::~PanelProfiles() = default;

// Tells how the run began, not how things stand now: later saves do not change it. A file that was
// found but could not be read also counts as not new.
bool PanelProfiles::isNew() const {
    std::lock_guard lock(d->mutex);
    return !d->kept;
}

// Hands out copies, so the caller holds nothing that needs the lock. An unknown account gives an
// empty list and is not created.
std::vector<PanelProfile> PanelProfiles::list(const std::string& account) const {
    std::lock_guard lock(d->mutex);
    std::vector<PanelProfile> out;
    if (auto it = d->accounts.find(account); it != d->accounts.end())
        for (const StoredProfile& p : it->second)
            out.push_back(p.profile);
    return out;
}

// Any id in the incoming profile is overwritten. Neither the name nor the limit is checked here,
// unlike in a "create" request.
int64_t PanelProfiles::add(const std::string& account, PanelProfile profile) {
    std::lock_guard lock(d->mutex);
    profile.id = d->nextId++;
    d->accounts[account].push_back(StoredProfile{profile, ojson::object(), 0});
    d->save();
    return profile.id;
}

// An unknown profile gives "{}", the same text as one whose data is still empty.
std::string PanelProfiles::data(const std::string& account, int64_t id) const {
    std::lock_guard lock(d->mutex);
    const StoredProfile* p = d->find(account, id);
    return p ? p->data.dump(-1, ' ', false, ojson::error_handler_t::replace) : "{}";
}

// 0 stands both for an unknown profile and for one whose data was never written.
int64_t PanelProfiles::updated(const std::string& account, int64_t id) const {
    std::lock_guard lock(d->mutex);
    const StoredProfile* p = d->find(account, id);
    return p ? p->updated : 0;
}

// Draws its stamp from the same counter as a "put" request, so the two can be ordered against each
// other. Returns the new stamp, or 0 when the profile does not exist.
int64_t PanelProfiles::setData(const std::string& account, int64_t id, const std::string& json) {
    std::lock_guard lock(d->mutex);
    StoredProfile* p = d->find(account, id);
    if (!p)
        return 0;
    p->data = ojson::parse(json, nullptr, false);
    p->updated = ++d->stamp;
    d->save();
    return p->updated;
}

// Lowering the limit removes no profiles; an account already above it just cannot create more.
void PanelProfiles::setMax(int max) {
    std::lock_guard lock(d->mutex);
    d->max = max;
}

// With an empty list the "list" answer carries no "colors" key at all.
void PanelProfiles::setColors(std::vector<std::string> colors) {
    std::lock_guard lock(d->mutex);
    d->colors = std::move(colors);
}

void PanelProfiles::setAvatarBase(std::string base) {
    std::lock_guard lock(d->mutex);
    d->avatarBase = std::move(base);
}

std::vector<std::string> PanelProfiles::actions() const {
    std::lock_guard lock(d->mutex);
    return d->actions;
}

void PanelProfiles::clearActions() {
    std::lock_guard lock(d->mutex);
    d->actions.clear();
}

// Parsing needs no shared state and is done before the lock; with exceptions off, broken text
// comes back as a discarded value. From there one lock covers the whole request, so checks such as
// the limit still hold when the change is made.
std::pair<int, std::string> PanelProfiles::handle(const std::string& text) {
    const ojson body = ojson::parse(text, nullptr, false);
    std::lock_guard lock(d->mutex);
    if (body.is_discarded() || !body.is_object())
        return failure(400, "Solicitud no válida");
    const std::string action = textOf(body, "action");
    // Recorded before the checks below, so requests that end in an error, or name no action, are
    // listed too.
    d->actions.push_back(action);
    const std::string account = textOf(body, "account");
    if (account.empty())
        return failure(400, "Falta la cuenta");
    // Creates the account on first sight. The reference stays good for the whole call, since the
    // lock is held and map entries do not move.
    std::vector<StoredProfile>& profiles = d->accounts[account];

    if (action == "list") {
        ojson out = ojson::object();
        // Set up front so that an account without profiles answers with an empty array instead of
        // a missing key.
        out["profiles"] = ojson::array();
        for (const StoredProfile& p : profiles)
            out["profiles"].push_back({{"id", p.profile.id},
                                       {"name", p.profile.name},
                                       {"color", p.profile.color},
                                       {"kid", p.profile.kid},
                                       {"avatar", p.profile.avatar}});
        if (!d->colors.empty())
            out["colors"] = d->colors;
        out["max"] = d->max;
        if (!d->avatarBase.empty())
            out["avatar_base"] = d->avatarBase;
        return answer(200, out);
    }
    // Both actions share the name check and field reading. An update replaces every visible field,
    // so a color or avatar left out of the request becomes empty instead of keeping its old value.
    if (action == "create" || action == "update") {
        const std::string name = trimmed(textOf(body, "name"));
        if (name.empty())
            return failure(400, "Escribe un nombre para el perfil");
        PanelProfile values;
        values.name = name;
        values.color = textOf(body, "color");
        const auto kid = body.find("kid");
        // True and the number 1 both mean yes; anything else, the text "1" included, means no.
        values.kid = kid != body.end() && ((kid->is_boolean() && kid->get<bool>()) || (kid->is_number() && *kid == 1));
        values.avatar = textOf(body, "avatar");
        if (action == "create") {
            // Tested before an id is drawn, so a refused request uses none up. With the starting
            // limit of 5, the fifth profile is accepted and the sixth refused.
            if (int(profiles.size()) >= d->max)
                return failure(400, "Llegaste al máximo de perfiles de tu línea");
            values.id = d->nextId++;
            profiles.push_back(StoredProfile{values, ojson::object(), 0});
            d->save();
            return answer(200, {{"ok", true}, {"id", values.id}});
        }
        StoredProfile* p = d->find(account, idOf(body));
        if (!p)
            return failure(404, "Perfil no encontrado");
        // The whole struct is assigned below, so the id has to be carried over first. The stored
        // data and its stamp stay untouched.
        values.id = p->profile.id;
        p->profile = values;
        d->save();
        return answer(200, {{"ok", true}});
    }
    if (action == "delete") {
        const int64_t id = idOf(body);
        auto it = std::find_if(profiles.begin(), profiles.end(), [&](auto& p) { return p.profile.id == id; });
        if (it == profiles.end())
            return failure(404, "Perfil no encontrado");
        // Comes after the lookup, so an unknown id gets 404 even when a single profile is left.
        if (profiles.size() == 1)
            return failure(400, "La línea necesita al menos un perfil");
        profiles.erase(it);
        d->save();
        return answer(200, {{"ok", true}});
    }
    if (action == "get" || action == "put") {
        StoredProfile* p = d->find(account, idOf(body));
        if (!p)
            return failure(404, "Perfil no encontrado");
        if (action == "get")
            return answer(200, {{"updated", p->updated}, {"data", p->data}});
        const auto data = body.find("data");
        if (data == body.end() || !data->is_object())
            return failure(400, "Faltan los datos del perfil");
        // The new object replaces the old one whole; keys are not merged. On a fresh state the
        // first write is stamped 1'700'000'000'001.
        p->data = *data;
        p->updated = ++d->stamp;
        d->save();
        return answer(200, {{"ok", true}, {"updated", p->updated}});
    }
    return failure(400, "Acción desconocida");
}

namespace detail {
namespace {

// One drawing recipe: `id` is also the file name in the image's address, and `ears` picks the
// branch in drawAvatar().
struct Avatar {
    const char* id;
    const char* name;
    uint32_t background; // RGB
    uint32_t face;
    enum Ears { None, Round, Pointed, Antenna } ears;
    bool square; // head shape
};

constexpr Avatar kAvatars[] = {
    {"zorro", "Zorro", 0x2B1B5E, 0xF08A3C, Avatar::Pointed, false},
    {"panda", "Panda", 0x14532D, 0xF4F4F5, Avatar::Round, false},
    {"robot", "Robot", 0x1E3A8A, 0xA5B4CB, Avatar::Antenna, true},
    {"gato", "Gato", 0x5B21B6, 0xFBBF24, Avatar::Pointed, false},
    {"oso", "Oso", 0x0E7490, 0x9A6B4F, Avatar::Round, false},
    {"alien", "Alien", 0x312E81, 0x4ADE80, Avatar::Antenna, false},
    {"rana", "Rana", 0x7C2D12, 0x65A30D, Avatar::None, false},
    {"buho", "Búho", 0x0F172A, 0xB08968, Avatar::Pointed, true},
};

const Avatar* avatarNamed(const std::string& id) {
    for (const Avatar& a : kAvatars)
        if (id == a.id)
            return &a;
    return nullptr;
}

// Channels run from 0 to 1, but a shade above 1 may push them past that; drawAvatar() clamps them
// at the end.
struct Px {
    double r, g, b;
};

Px rgbOf(uint32_t c, double shade = 1.0) {
    return {double(c >> 16 & 0xFF) / 255 * shade, double(c >> 8 & 0xFF) / 255 * shade, double(c & 0xFF) / 255 * shade};
}

// Coverage of a shape at a pixel from its signed distance (negative inside).
double cover(double distance) {
    // Spreads an edge over one pixel: half a pixel inside gives 1, right on the edge 0.5, half a
    // pixel outside 0.
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

double circle(double x, double y, double cx, double cy, double r) {
    return std::hypot(x - cx, y - cy) - r;
}

// Measures against the box shrunk by `r`, then takes `r` off again, which rounds the corners. For
// the square head (centre 128,122, half sizes 70 and 62, radius 22), the point 198,122 gives qx 22
// and qy -40, so 22 + 0 - 22 = 0: exactly on the edge.
double roundedBox(double x, double y, double cx, double cy, double hw, double hh, double r) {
    const double qx = std::abs(x - cx) - hw + r, qy = std::abs(y - cy) - hh + r;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// A triangle pointing up, as the distance to its three edges (good enough for ears).
double triangle(double x, double y, double cx, double top, double half, double height) {
    const double base = top + height;
    // Half the width gained per pixel downwards. The square root below turns the horizontal gap to
    // the slanted edge into the perpendicular distance that cover() expects.
    const double slope = half / height;
    const double side = (std::abs(x - cx) - (y - top) * slope) / std::sqrt(1 + slope * slope);
    return std::max(side, y - base);
}

// Works out each pixel on its own by laying the shapes over it from back to front, so the order of
// the paint() calls decides what hides what.
std::string drawAvatar(const Avatar& a) {
    constexpr int size = 256;
    const Px face = rgbOf(a.face);
    const Px dark{0.07, 0.07, 0.1};
    std::string rgb;
    rgb.reserve(size_t(size) * size * 3);
    for (int yi = 0; yi < size; ++yi) {
        for (int xi = 0; xi < size; ++xi) {
            // Distances are taken from the pixel's centre.
            const double x = xi + 0.5, y = yi + 0.5;
            const double t = y / size;
            // Background shade falls from about 1.25 at the top to about 0.75 at the bottom.
            Px p = rgbOf(a.background, 1.25 - 0.5 * t);
            // Mixes the color into the pixel by coverage times opacity; a shape that does not
            // reach the pixel leaves it unchanged.
            auto paint = [&](const Px& c, double distance, double opacity = 1.0) {
                const double k = cover(distance) * opacity;
                p = {p.r + (c.r - p.r) * k, p.g + (c.g - p.g) * k, p.b + (c.b - p.b) * k};
            };
            // A soft glow behind the head.
            paint(Px{1, 1, 1}, circle(x, y, 128, 118, 110), 0.06);
            // Shoulders.
            paint(rgbOf(a.face, 0.75), roundedBox(x, y, 128, 262, 92, 60, 50));
            // Painted before the head, which then covers the parts that overlap it.
            switch (a.ears) {
            case Avatar::Round:
                // A very light face gets dark ears: the panda's red is 244/255, about 0.96, so it
                // passes the test. The bear's is 154/255, about 0.60, and its ears are a darker
                // tone of the face.
                paint(face.r > 0.9 ? dark : rgbOf(a.face, 0.7), circle(x, y, 72, 66, 26));
                paint(face.r > 0.9 ? dark : rgbOf(a.face, 0.7), circle(x, y, 184, 66, 26));
                break;
            case Avatar::Pointed:
                paint(rgbOf(a.face, 0.85), triangle(x, y, 76, 34, 30, 64));
                paint(rgbOf(a.face, 0.85), triangle(x, y, 180, 34, 30, 64));
                break;
            case Avatar::Antenna:
                paint(rgbOf(a.face, 0.7), roundedBox(x, y, 128, 44, 3, 22, 3));
                paint(Px{0.98, 0.35, 0.45}, circle(x, y, 128, 24, 9));
                break;
            case Avatar::None:
                // Here the eyes stand up where the others have ears, which is why the eye step
                // further down leaves this kind out.
                paint(face, circle(x, y, 92, 62, 24));
                paint(face, circle(x, y, 164, 62, 24));
                paint(Px{1, 1, 1}, circle(x, y, 92, 62, 14));
                paint(Px{1, 1, 1}, circle(x, y, 164, 62, 14));
                paint(dark, circle(x, y, 95, 64, 7));
                paint(dark, circle(x, y, 161, 64, 7));
                break;
            }
            paint(face, a.square ? roundedBox(x, y, 128, 122, 70, 62, 22) : circle(x, y, 128, 120, 70));
            // Muzzle, eyes with a highlight, nose and smile.
            paint(Px{1, 1, 1}, circle(x, y, 128, 150, 30), 0.35);
            if (a.ears != Avatar::None) {
                paint(Px{1, 1, 1}, circle(x, y, 102, 110, 15));
                paint(Px{1, 1, 1}, circle(x, y, 154, 110, 15));
                paint(dark, circle(x, y, 104, 112, 9));
                paint(dark, circle(x, y, 152, 112, 9));
                paint(Px{1, 1, 1}, circle(x, y, 107, 108, 3));
                paint(Px{1, 1, 1}, circle(x, y, 155, 108, 3));
            }
            paint(dark, roundedBox(x, y, 128, 138, 8, 5, 5));
            // The absolute value turns the circle into a ring 5 pixels thick. Only the part below
            // y = 150 is kept as the mouth; elsewhere the distance 10 gives no coverage.
            const double smile = std::abs(circle(x, y, 128, 142, 20)) - 2.5;
            paint(dark, y > 150 ? smile : 10);
            // Clamped before scaling, since a value above 1 would not fit the byte. Three bytes
            // per pixel, row by row, fill exactly the space reserved above.
            rgb += char(std::lround(std::clamp(p.r, 0.0, 1.0) * 255));
            rgb += char(std::lround(std::clamp(p.g, 0.0, 1.0) * 255));
            rgb += char(std::lround(std::clamp(p.b, 0.0, 1.0) * 255));
        }
    }
    return encodePng(size, size, rgb);
}

} // namespace

Reply profilesService(State& state, const Request& request, const std::string&) {
    auto [status, body] = state.profiles.handle(request.body);
    return Reply::json(std::move(body), status);
}

// Lists ids and names only; an id followed by ".png" is what avatarImage() looks up.
Reply avatarCatalogue(State&, const Request&, const std::string&) {
    ojson list = ojson::array();
    for (const Avatar& a : kAvatars)
        list.push_back({{"id", a.id}, {"name", a.name}});
    return Reply::json(ojson{{"avatars", list}}.dump(-1, ' ', false));
}

Reply avatarImage(State&, const Request& request, const std::string&) {
    const std::string prefix = "/panel/avatars/";
    const std::string& path = request.path;
    // Demands at least one character between the prefix and ".png", which also keeps the length
    // below from wrapping around. For "/panel/avatars/oso.png" that is 22 - 15 - 4 = 3 characters,
    // "oso". The prefix itself was already matched by the route.
    if (path.size() <= prefix.size() + 4 || path.compare(path.size() - 4, 4, ".png") != 0)
        return Reply::notFound();
    const Avatar* avatar = avatarNamed(path.substr(prefix.size(), path.size() - prefix.size() - 4));
    if (!avatar)
        return Reply::notFound();
    // Each picture is drawn on its first request and then reused. The lock is held while drawing,
    // so simultaneous first requests do not draw it twice. Unknown names were turned away above,
    // so the cache cannot outgrow kAvatars.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const std::string>> cache;
    std::lock_guard lock(mutex);
    auto& png = cache[avatar->id];
    if (!png)
        png = std::make_shared<const std::string>(drawAvatar(*avatar));
    Reply reply = Reply::shared(png);
    reply.contentType = "image/png";
    return reply;
}

} // namespace detail
} // namespace fakeline
