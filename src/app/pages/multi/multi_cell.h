#pragma once
// One place of the multi-screen grid: its channel, the player, fault watch
// and picture that play it while it shows, and its looks (the frame, the
// channel's name, the loading and down states, the empty state's button and
// the selected cell's round buttons). The page decides; the cell shows and
// reports the pointer's wishes.
#include "core/models.h"

#include <QWidget>

#include <optional>

class IconButton;
class CircularSpinner;
class LiveWatch;
class OutlinedButton;
class Player;
class QLabel;

namespace multi_screen {

class CellOverlay;

class Cell final : public QWidget {
    Q_OBJECT
public:
    // Room the frame keeps around the picture.
    static constexpr int frameWidth = 3;

    explicit Cell(int index, QWidget* parent = nullptr);
    ~Cell() override;

    [[nodiscard]] int index() const { return _index; }

    // The channel stays when the player goes (a hidden cell keeps it).
    [[nodiscard]] const std::optional<LiveChannel>& channel() const { return _channel; }
    void setChannel(std::optional<LiveChannel> channel);

    // Takes the player (its watch is its child) and the picture drawn from it.
    void adopt(Player* player, LiveWatch* watch, QWidget* video);
    // The player, its watch and the picture go; nothing plays or retries.
    void release();
    [[nodiscard]] Player* player() const { return _player; }
    [[nodiscard]] LiveWatch* watch() const { return _watch; }
    [[nodiscard]] QWidget* video() const { return _video; }

    // Positive positions seen since the stream was (re)opened.
    [[nodiscard]] bool started() const;
    // Showing "Canal caído · reconectando…".
    [[nodiscard]] bool down() const;

    void setSelected(bool selected);
    void setBig(bool big);
    [[nodiscard]] bool selected() const { return _selected; }

    // Shows what the state asks for; called after every change of it.
    void refresh();

    // The pieces, for the tests.
    [[nodiscard]] OutlinedButton* chooseButton() const { return _choose; }
    [[nodiscard]] QWidget* downView() const { return _downView; }
    [[nodiscard]] CircularSpinner* spinner() const { return _spinner; }
    [[nodiscard]] QWidget* actions() const { return _actions; }
    [[nodiscard]] IconButton* bigButton() const { return _bigButton; }
    [[nodiscard]] IconButton* removeButton() const { return _removeButton; }
    [[nodiscard]] IconButton* changeButton() const { return _changeButton; }
    // The name in the corner and whether the speaker goes before it.
    [[nodiscard]] QString nameShown() const;
    [[nodiscard]] bool speakerShown() const;

signals:
    void tapped();
    void doubleTapped();
    void chooseRequested();
    void bigRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void _place();

    int _index;
    std::optional<LiveChannel> _channel;
    Player* _player = nullptr;
    LiveWatch* _watch = nullptr;
    QWidget* _video = nullptr;
    bool _selected = false;
    bool _big = false;

    CellOverlay* _overlay;
    OutlinedButton* _choose;
    QWidget* _downView;
    CircularSpinner* _spinner;
    QWidget* _actions;
    IconButton* _changeButton;
    IconButton* _bigButton;
    IconButton* _removeButton;
};

} // namespace multi_screen
