#pragma once
// Two or four live channels at once, each in a cell of a grid with its own
// player and fault watch. One cell is selected: it has the sound, the others
// are muted. Channels come from a chooser; a cell can be enlarged to the
// whole grid; mode and channels are remembered across runs (the selection is
// not). The page warns when the line allows fewer streams than there are
// cells. Leaving it releases every player; a cell whose channel fails says so
// and asks again every 3 s without touching the others.
#include "core/motor.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class FilterChip;
class IconButton;
class LiveChannel;
class QLabel;
class ShellActions;
class TimerHandle;
struct Services;

namespace multi_screen {
class Cell;
class ChannelPicker;
} // namespace multi_screen

class MultiScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cellCount = 4;
    static constexpr int helpSeconds = 7;
    static constexpr int warningSeconds = 9;
    static constexpr const char* modeKey = "multi_mode";
    // "multi_ch_{i}": the stream id of cell i's channel.
    [[nodiscard]] static QString channelKey(int cell);

    // Takes the shell to its first section and opens the page over it.
    static MultiScreen* open(QWidget* context, Services& services, ShellActions* shell,
                             const PlayerConfig& config = PlayerConfig::cell());

    explicit MultiScreen(Services& services, const PlayerConfig& config = PlayerConfig::cell(),
                         QWidget* parent = nullptr);
    ~MultiScreen() override;

    [[nodiscard]] int mode() const { return _mode; }
    [[nodiscard]] int selected() const { return _selected; }
    [[nodiscard]] std::optional<int> big() const { return _big; }
    [[nodiscard]] const QString& notice() const { return _notice; }
    [[nodiscard]] multi_screen::Cell* cell(int i) const { return _cells.at(size_t(i)); }
    // The chooser while it is open.
    [[nodiscard]] multi_screen::ChannelPicker* picker() const;
    [[nodiscard]] QLabel* connectionsLabel() const { return _connections; }
    [[nodiscard]] FilterChip* modeChip(int mode) const { return mode == 4 ? _four : _two; }
    [[nodiscard]] IconButton* backButton() const { return _back; }

protected:
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void _restore();
    void _fillFromPrefs();
    void _dropUnseen();
    void _play(int i);
    void _playFrom(int from);
    void _ensurePlayer(int i);
    void _report(int i, bool wasStarted);
    void _applyVolume();
    void _select(int i);
    void _toggleBig(int i);
    void _remove(int i);
    void _pickChannel(int i);
    void _setMode(int mode);
    void _save();
    void _checkConnections();
    void _showNotice(const QString& text, int seconds);
    void _hideNotice();
    void _leave();
    void _releaseAll();
    void _rebuild();
    void _layoutGrid();
    void _updateConnections();
    void _placeNotice();

    Services& _services;
    PlayerConfig _config;
    std::array<multi_screen::Cell*, cellCount> _cells{};
    int _mode = 2;
    int _selected = 0;
    std::optional<int> _big;
    QString _notice;
    std::unique_ptr<TimerHandle> _noticeTimer;
    // The help line waits for the connection warning shown first.
    bool _helpDue = false;
    bool _prefsOpen = false;
    // Hidden under another page or left: every player let go until shown again.
    bool _released = false;

    IconButton* _back;
    QLabel* _connections;
    FilterChip* _two;
    FilterChip* _four;
    QWidget* _grid;
    QLabel* _noticeLabel;
};
