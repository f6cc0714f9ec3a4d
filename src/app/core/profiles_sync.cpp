// The store's panel side: the profiles service, the avatar catalogue, and
// keeping the current profile's library in step with the line's other devices.
#include "core/platform/thread_priority.h"
#include "core/profiles.h"

#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "core/panel.h"
#include "core/platform/prefs.h"
#include "core/profiles_answers.h"
#include "core/profiles_json.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace pj = profiles_json;

namespace {

QString unreachable()
{
    return QStringLiteral("No se pudo conectar con el servidor");
}

// A document's keys are distinct: its members go in without the object's
// per-key search, which would cost n² on a panel's bloated copy.
Json asObject(const LibraryDoc& document)
{
    Json o = Json::object();
    auto& members = o.get_ref<Json::object_t&>();
    members.reserve(size_t(document.entries().size()));
    for (const auto& [key, text] : document.entries())
        members.emplace_back(key.toStdString(), text.toStdString());
    return o;
}

Pulled pulledForStore(const Json& answer)
{
    return pulledFrom(answer, ProfileStore::syncKeys());
}

bool nothing(const Json&)
{
    return true;
}

template <typename T> struct Reply {
    bool object = false;
    QString error;
    T value{};
};

// Parsing, the error check and reading all happen on a worker; the document
// dies there too.
template <typename T> QFuture<std::shared_ptr<Reply<T>>> replyOnWorker(QByteArray body, T (*read)(const Json&))
{
    return QtConcurrent::run(threads::inBackground([body = std::move(body), read] {
        auto reply = std::make_shared<Reply<T>>();
        const Json answer = parseJson(body);
        if (answer.is_discarded() || !answer.is_object())
            return reply;
        reply->object = true;
        reply->error = asStr(field(answer, "error"));
        if (reply->error.isEmpty())
            reply->value = read(answer);
        return reply;
    }));
}

QFuture<std::shared_ptr<QList<AvatarInfo>>> avatarsOnWorker(QByteArray body)
{
    return QtConcurrent::run(threads::inBackground([body = std::move(body)]() -> std::shared_ptr<QList<AvatarInfo>> {
        const Json doc = parseJson(body);
        if (doc.is_discarded() || !doc.is_object())
            return {};
        return std::make_shared<QList<AvatarInfo>>(avatarsFrom(field(doc, "avatars")));
    }));
}

} // namespace

struct ProfileStore::Remote {
    LibraryDoc document;
    qint64 updated = 0;
};

template <typename T> QCoro::Task<T> ProfileStore::_api(QString action, Json fields, T (*read)(const Json&))
{
    if (!_boundAccount)
        throw PanelException(QStringLiteral("sin cuenta"));
    Json body = fields.is_object() ? std::move(fields) : Json::object();
    body["action"] = action.toStdString();
    body["account"] = _boundAccount->toStdString();
    HttpRequest request = panelRequest(_panelBase, PanelService::Profiles);
    request.owner = this;
    const HttpResponse response = co_await _http.postJson(std::move(request), pj::stringify(body));
    if (response.tooLarge)
        throw PanelException(tooLargeMessage());
    if (response.untrusted)
        throw PanelException(untrustedMessage());
    if (!response.answered)
        throw PanelException(unreachable());
    const std::shared_ptr<Reply<T>> reply = co_await replyOnWorker(response.body, read);
    if (!reply->object)
        throw PanelException(unreachable());
    // A panel that says what went wrong has failed, whatever its status.
    if (response.status == 200 && reply->error.isEmpty())
        co_return std::move(reply->value);
    throw PanelException(reply->error.isEmpty() ? QStringLiteral("Error %1").arg(response.status) : reply->error);
}

QCoro::Task<QList<Profile>> ProfileStore::loadProfiles()
{
    QPointer self(this);
    const Listing listing = co_await _api(QStringLiteral("list"), Json::object(), &listingFrom);
    if (!self)
        co_return {};
    if (!listing.valid)
        throw PanelException(QStringLiteral("Respuesta no válida del servidor"));
    _profiles = listing.profiles;
    // An empty list would leave the editor without any colour to offer.
    if (!listing.colors.isEmpty())
        _colors = listing.colors;
    _maxProfiles = listing.max;
    if (listing.avatarBase.startsWith(QLatin1String("https://")))
        _avatarBase = listing.avatarBase;

    bool currentChanged = false;
    for (const Profile& p : std::as_const(_profiles)) {
        if (_currentId > 0 && p.id == _currentId) {
            currentChanged = _currentName != p.name || _currentColor != p.color || _currentKid != p.kid ||
                             _currentAvatar != p.avatar;
            _currentName = p.name;
            _currentColor = p.color;
            _currentKid = p.kid;
            _currentAvatar = p.avatar;
            _saveCurrent();
            break;
        }
    }
    emit profilesListed();
    if (currentChanged)
        emit profileChanged();
    if (_avatars.isEmpty())
        loadAvatars();
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return QList<Profile>(_profiles);
}

QCoro::Task<void> ProfileStore::loadAvatars()
{
    if (_loadingAvatars)
        co_return;
    QPointer self(this);
    _loadingAvatars = true;
    HttpRequest request = panelRequest(_panelBase, PanelService::Avatars);
    request.url = QUrl(_avatarBase + QStringLiteral("avatars.json"));
    request.owner = this;
    const HttpResponse response = co_await _http.get(std::move(request));
    if (!self)
        co_return;
    _loadingAvatars = false;
    if (!response.answered) {
        logLine("avatares", response.error.isEmpty() ? unreachable() : response.error);
        co_return;
    }
    if (response.status != 200)
        co_return;
    const std::shared_ptr<QList<AvatarInfo>> avatars = co_await avatarsOnWorker(response.body);
    if (!self)
        co_return;
    if (!avatars) {
        logLine("avatares", QStringLiteral("respuesta que no es un objeto JSON"));
        co_return;
    }
    _avatars = *avatars;
    emit profilesListed();
}

QCoro::Task<void> ProfileStore::createProfile(QString name, QString color, QString avatar, bool kid)
{
    Json fields = Json::object();
    fields["name"] = name.toStdString();
    fields["color"] = color.toStdString();
    fields["kid"] = kid;
    fields["avatar"] = avatar.toStdString();
    QPointer self(this);
    co_await _api(QStringLiteral("create"), std::move(fields), &nothing);
    if (self)
        co_await loadProfiles();
}

QCoro::Task<void> ProfileStore::updateProfile(qint64 id, QString name, QString color, QString avatar, bool kid)
{
    Json fields = Json::object();
    fields["id"] = id;
    fields["name"] = name.toStdString();
    fields["color"] = color.toStdString();
    fields["kid"] = kid;
    fields["avatar"] = avatar.toStdString();
    QPointer self(this);
    co_await _api(QStringLiteral("update"), std::move(fields), &nothing);
    if (self)
        co_await loadProfiles();
}

QCoro::Task<void> ProfileStore::deleteProfile(qint64 id)
{
    Json fields = Json::object();
    fields["id"] = id;
    QPointer self(this);
    co_await _api(QStringLiteral("delete"), std::move(fields), &nothing);
    if (self)
        co_await loadProfiles();
}

std::optional<QString> ProfileStore::avatarUrl(const QString& avatarId) const
{
    if (avatarId.isEmpty())
        return std::nullopt;
    return _avatarBase + avatarId + QStringLiteral(".png");
}

// ---- the library document

QString ProfileStore::hashOf(const LibraryDoc& document)
{
    Json o = Json::object();
    for (const QString& key : syncKeys())
        if (document.contains(key))
            o[key.toStdString()] = document.value(key).toStdString();
    return QString::fromLatin1(QCryptographicHash::hash(pj::stringify(o), QCryptographicHash::Sha256).toHex());
}

bool ProfileStore::_isEmpty(const LibraryDoc& document)
{
    for (const auto& [key, text] : document.entries())
        if (!text.isEmpty() && text != QLatin1String("[]") && text != QLatin1String("null"))
            return false;
    return true;
}

LibraryDoc ProfileStore::snapshot() const
{
    LibraryDoc snapshot;
    for (const QString& key : syncKeys()) {
        const QString text = _library.value(key);
        if (!text.isEmpty())
            snapshot.set(key, text);
    }
    return snapshot;
}

LibraryDoc ProfileStore::merge(const LibraryDoc& first, const LibraryDoc& second)
{
    LibraryDoc merged;
    for (const QString& key : syncKeys()) {
        const Json a = pj::array(first.value(key));
        const Json b = pj::array(second.value(key));
        if (a.empty() && b.empty())
            continue;
        // Written element by element, so that a number given as a name keeps
        // the digits it was sent with.
        const std::vector<std::string> numbersA = pj::numberNames(first.value(key));
        const std::vector<std::string> numbersB = pj::numberNames(second.value(key));
        QByteArray kept = "[";
        QSet<QString> seen;
        for (const auto& [list, numbers] : {std::pair{&a, &numbersA}, std::pair{&b, &numbersB}}) {
            for (size_t i = 0; i < list->size(); ++i) {
                const Json& element = (*list)[i];
                const QString id = pj::identity(element);
                if (id.isEmpty() || seen.contains(id))
                    continue;
                seen.insert(id);
                if (kept.size() > 1)
                    kept += ',';
                kept += pj::stringifyElement(element, i < numbers->size() ? (*numbers)[i] : std::string());
            }
        }
        kept += ']';
        merged.set(key, QString::fromUtf8(kept));
    }
    return merged;
}

// The library and the keys that say whose it is are stored in one write: a
// kill between them would let the next start take one profile's library for
// another's and store it on the panel under the wrong one.
void ProfileStore::_switchTo(const LibraryDoc& document, qint64 updated)
{
    const Prefs::Batch together(_prefs);
    _apply(document);
    _remoteUpdated = updated;
    _saveCurrent();
}

bool ProfileStore::_apply(const LibraryDoc& document)
{
    LibraryDoc library;
    for (const QString& key : syncKeys()) {
        const QString text = document.value(key);
        if (!text.isEmpty())
            library.set(key, text);
    }
    const bool differs = !(library == _library);
    _library = library;
    _writeData();
    _syncedHash = hashOf(snapshot());
    return differs;
}

// ---- exchanges

QCoro::Task<ProfileStore::Remote> ProfileStore::_get(qint64 id)
{
    Json fields = Json::object();
    fields["id"] = id;
    Pulled pulled = co_await _api(QStringLiteral("get"), std::move(fields), &pulledForStore);
    co_return Remote{std::move(pulled.document), pulled.updated};
}

QCoro::Task<void> ProfileStore::_put(qint64 id, LibraryDoc document)
{
    Json fields = Json::object();
    fields["id"] = id;
    fields["data"] = asObject(document);
    fields["v"] = 2;
    QPointer self(this);
    const qint64 updated = co_await _api(QStringLiteral("put"), std::move(fields), &stampOf);
    // A put that ends after the profile was switched describes another profile.
    if (!self || _currentId != id)
        co_return;
    _syncedHash = hashOf(document);
    _remoteUpdated = updated;
    _saveCurrent();
}

// Brings the panel's copy of profile `id` and the device's library together.
// The panel holds newer data: with local changes, both are merged (the device
// first) and stored on both sides; without, the panel's copy is taken (only
// when `applyHere`; a profile being left keeps its panel copy). The panel
// holds nothing newer: local changes are stored there. A profile being left
// also stores a library the panel lacks, so nothing stays behind on a device
// that is about to replace it.
QCoro::Task<void> ProfileStore::_reconcile(qint64 id, bool applyHere)
{
    QPointer self(this);
    const Remote remote = co_await _get(id);
    if (!self || _currentId != id)
        co_return;
    // Taken after the answer: a change made while it travelled is part of it.
    const LibraryDoc local = snapshot();
    const bool changedHere = hashOf(local) != _syncedHash;
    if (_remoteUpdated < remote.updated) {
        if (!applyHere) {
            if (changedHere)
                co_await _put(id, merge(local, remote.document));
            co_return;
        }
        const LibraryDoc document = changedHere ? merge(local, remote.document) : remote.document;
        const bool differs = _apply(document);
        _remoteUpdated = remote.updated;
        _saveCurrent();
        if (differs)
            emit libraryPulled();
        if (changedHere)
            co_await _put(id, document);
    } else if (changedHere || (!applyHere && _isEmpty(remote.document) && !_isEmpty(local))) {
        co_await _put(id, local);
    }
}

QCoro::Task<void> ProfileStore::upload()
{
    if (_uploading || _currentId <= 0)
        co_return;
    QPointer self(this);
    _uploading = true;
    try {
        if (hashOf(snapshot()) != _syncedHash)
            co_await _reconcile(_currentId, true);
    } catch (const PanelException& e) {
        if (self)
            logLine("perfil subir", e.message());
    } catch (const std::exception& e) {
        if (self)
            logLine("perfil subir", QString::fromUtf8(e.what()));
    }
    if (self)
        _uploading = false;
}

QCoro::Task<void> ProfileStore::pull()
{
    if (_pulling || _currentId <= 0 || _clock.nowMs() - _lastPull < pullGuardMs)
        co_return;
    QPointer self(this);
    _lastPull = _clock.nowMs();
    _pulling = true;
    try {
        co_await _reconcile(_currentId, true);
    } catch (const PanelException& e) {
        if (self)
            logLine("perfil traer", e.message());
    } catch (const std::exception& e) {
        if (self)
            logLine("perfil traer", QString::fromUtf8(e.what()));
    }
    if (self)
        _pulling = false;
}

QCoro::Task<void> ProfileStore::select(Profile profile)
{
    QPointer self(this);
    const std::optional<QString> account = _boundAccount;
    const qint64 newId = profile.id;
    const qint64 oldId = _currentId;
    if (oldId > 0 && oldId != newId)
        co_await _reconcile(oldId, false);
    if (!self || _boundAccount != account)
        co_return;

    const Remote remote = co_await _get(newId);
    if (!self || _boundAccount != account)
        co_return;
    // A switch whose upload fails shows the profile it was on, as it was
    // (only the id has moved on, as the panel's answer already names it).
    const Profile was{oldId, _currentName, _currentColor, _currentKid, _currentAvatar};
    _currentId = newId;
    _currentName = profile.name;
    _currentColor = profile.color;
    _currentKid = profile.kid;
    _currentAvatar = profile.avatar;
    const LibraryDoc local = snapshot();
    try {
        if (_isEmpty(remote.document)) {
            if (oldId < 1 || oldId == newId) {
                // First use of profiles on this line, or a profile without data yet:
                // the device's library becomes this profile's.
                co_await _put(newId, local);
                if (!self || _boundAccount != account)
                    co_return;
            } else {
                _switchTo(LibraryDoc(), remote.updated);
            }
        } else if (oldId < 1 || oldId == newId) {
            const LibraryDoc document = merge(remote.document, local);
            _switchTo(document, remote.updated);
            // The same entries in the same order are the same text on the panel.
            if (document != remote.document) {
                co_await _put(newId, document);
                if (!self || _boundAccount != account)
                    co_return;
            }
        } else {
            _switchTo(remote.document, remote.updated);
        }
    } catch (...) {
        if (self && _boundAccount == account) {
            _currentName = was.name;
            _currentColor = was.color;
            _currentKid = was.kid;
            _currentAvatar = was.avatar;
            _saveCurrent();
        }
        throw;
    }

    _chosen = true;
    _saveCurrent();
    _loadLocal();
    emit profileChanged();
}
