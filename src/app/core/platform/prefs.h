#pragma once
// The user's persistent key-value preferences (texts, integers, flags).
// Every write is flushed at once: nothing the user saved waits for a clean exit.
#include <QString>
#include <QStringList>

#include <functional>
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

    // false when the store could not be written (inside a Batch: when it
    // could not be written before)
    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setBool(const QString& key, bool value);
    bool remove(const QString& key);

    // Writes made while a Batch lives reach the file together when the
    // outermost one ends: the file is replaced whole, so a kill leaves all of
    // them or none. Keep a Batch within synchronous code.
    class Batch {
    public:
        explicit Batch(Prefs& prefs);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Prefs& _prefs;
    };

    // Called after every write reaches the file (tests record each state a kill could leave).
    void setFlushObserver(std::function<void()> observer) { _observer = std::move(observer); }

private:
    bool _flush();
    std::unique_ptr<QSettings> _s;
    int _batches = 0;
    bool _pending = false;
    bool _failed = false;
    std::function<void()> _observer;
};
