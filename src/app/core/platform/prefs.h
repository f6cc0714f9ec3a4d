#pragma once
// The user's persistent key-value preferences (texts, integers, flags).
// Every write is flushed at once: nothing the user saved waits for a clean exit.
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

class Prefs final {
public:
    explicit Prefs(const QString& filePath);
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // "<per-user app data>/prefs.ini"
    [[nodiscard]] static QString defaultPath();

    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QString getString(const QString& key, const QString& fallback = {}) const;
    [[nodiscard]] qint64 getInt(const QString& key, qint64 fallback = 0) const;
    [[nodiscard]] bool getBool(const QString& key, bool fallback = false) const;
    [[nodiscard]] QStringList keys() const;

    // false when the store could not be written
    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setBool(const QString& key, bool value);
    bool remove(const QString& key);

private:
    bool _flush();
    std::unique_ptr<QSettings> _s;
};
