#pragma once
// A live stream kept alive on one player: an item that does not start within
// 12 s, loads for more than 10 s, ends, or fails with an error that stops the
// picture is asked for again every 3 s, for as long as the watch runs. From
// the second failure in a row the channel counts as down; the first positive
// position ends the run. Players that show live TV without the page's own
// watch (the live section's preview, the multi-screen's cells) use this.
#include <QObject>
#include <QString>

#include <memory>

class Clock;
class Player;
class TimerHandle;

class LiveWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr int startMs = 12'000;
    static constexpr int bufferingMs = 10'000;
    static constexpr int reconnectMs = 3'000;

    LiveWatch(Player& player, Clock& clock, QObject* parent = nullptr);
    ~LiveWatch() override;

    // Opens `url` from the live point and watches it; a new run of failures.
    void open(const QString& url);
    // Stops watching (the caller stops the player); nothing is asked again.
    void stop();

    [[nodiscard]] bool started() const { return _started; }
    [[nodiscard]] bool down() const { return _down; }
    [[nodiscard]] int downCount() const { return _downCount; }

signals:
    // The first failure of a run, for whoever reports failures.
    void failed(const QString& code, const QString& detail);
    // The down look comes (second failure in a row) or goes (it plays again).
    void downChanged(bool down);
    void startedChanged(bool started);

private:
    void _armWait();
    void _onBuffering(bool buffering);
    void _onError(const QString& message);
    void _onPosition(double seconds);
    void _channelDown(const QString& code, const QString& detail = {});
    void _setDown(bool down);
    void _setStarted(bool started);

    Player& _player;
    Clock& _clock;
    QString _url;
    bool _watching = false;
    bool _started = false;
    bool _down = false;
    int _downCount = 0;
    std::unique_ptr<TimerHandle> _waitTimer;
    std::unique_ptr<TimerHandle> _bufferTimer;
    std::unique_ptr<TimerHandle> _retryTimer;
};
