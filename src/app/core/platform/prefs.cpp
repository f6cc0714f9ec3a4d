#include "core/platform/prefs.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

Prefs::Prefs(const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    _s = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

Prefs::~Prefs() = default;

QString Prefs::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/prefs.ini");
}

bool Prefs::contains(const QString& key) const
{
    return _s->contains(key);
}

QString Prefs::getString(const QString& key, const QString& fallback) const
{
    const QVariant v = _s->value(key);
    return v.isValid() ? v.toString() : fallback;
}

qint64 Prefs::getInt(const QString& key, qint64 fallback) const
{
    bool ok = false;
    const qint64 v = _s->value(key).toLongLong(&ok);
    return ok ? v : fallback;
}

bool Prefs::getBool(const QString& key, bool fallback) const
{
    const QVariant v = _s->value(key);
    if (!v.isValid())
        return fallback;
    const QString t = v.toString();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

QStringList Prefs::keys() const
{
    return _s->allKeys();
}

bool Prefs::setString(const QString& key, const QString& value)
{
    _s->setValue(key, value);
    return _flush();
}

bool Prefs::setInt(const QString& key, qint64 value)
{
    _s->setValue(key, value);
    return _flush();
}

bool Prefs::setBool(const QString& key, bool value)
{
    _s->setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    return _flush();
}

bool Prefs::remove(const QString& key)
{
    _s->remove(key);
    return _flush();
}

bool Prefs::_flush()
{
    if (_batches > 0) {
        _pending = true;
        return !_failed;
    }
    _s->sync();
    _failed = _s->status() != QSettings::NoError;
    if (_observer)
        _observer();
    return !_failed;
}

Prefs::Batch::Batch(Prefs& prefs) : _prefs(prefs)
{
    ++_prefs._batches;
}

Prefs::Batch::~Batch()
{
    if (--_prefs._batches == 0 && std::exchange(_prefs._pending, false))
        _prefs._flush();
}
