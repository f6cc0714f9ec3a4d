#pragma once
// The user's persistent key-value preferences (texts, integers, flags).
// Every write is on its way to the file at once, so nothing the user saved
// waits for a clean exit; a thread of the store's own makes it, because
// putting a file safely on disk (each replacement is synced) can take the
// disk tens or hundreds of milliseconds, which the window may not wait for.
// Reads answer from memory.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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

    // false when the file could not be written the last time it was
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

    // Returns once every write made so far is in the file.
    void waitWritten();

    // Called, on the store's own thread, after each write reaches the file
    // (tests record each state a kill could leave).
    void setFlushObserver(std::function<void()> observer);

private:
    struct State;
    struct Writer;
    bool _flush();
    std::unique_ptr<State> _d;
    std::shared_ptr<Writer> _writer;
    int _batches = 0;
};
