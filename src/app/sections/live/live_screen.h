#pragma once
// The live TV section: live categories on the left, the chosen category's
// channels in the middle with a search field, and on the right a preview of
// the selected channel in a small embedded player with its guide under it.
// A double click (or the panel's buttons, or Enter in the panel) plays the
// middle column's list full screen; the preview comes back once that closes.
// The section is kept alive while others are shown, so it stops its own
// preview whenever it is hidden or the shell moves to another section.
#include "core/live_watch.h"
#include "core/models.h"
#include "core/motor.h"
#include "core/xtream.h"
#include "frame/section.h"
#include "ui/channel_list_filter.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class CategoryList;
class ChannelList;
class EmptyState;
class GuidePage;
class QHBoxLayout;
class TextButton;
class QStackedWidget;
class TextField;
class TimerHandle;
struct Services;

namespace live_screen {
class PreviewPanel;
}

class LiveScreen final : public Section {
    Q_OBJECT
public:
    static inline const QString allId = QStringLiteral("__all");
    static inline const QString favouritesId = QStringLiteral("__fav");
    static constexpr int middleWidth = 380;
    // A narrow window: the least the channel column and the preview give way to.
    static constexpr int middleNarrowWidth = 290;
    static constexpr int previewMinWidth = 360;
    static constexpr int guideLimit = 10;
    // After the full-screen player closes, before the preview starts again.
    static constexpr int restartMs = 800;

    explicit LiveScreen(Services& services, QWidget* parent = nullptr,
                        const PlayerConfig& previewConfig = PlayerConfig::preview());
    ~LiveScreen() override;

    // What the screen shows, for its panel and for tests.
    [[nodiscard]] const QString& selectedCategory() const { return _category; }
    [[nodiscard]] const ChannelListFilter& channels() const { return _channels; }
    [[nodiscard]] const std::optional<LiveChannel>& selectedChannel() const { return _selected; }
    [[nodiscard]] bool previewing() const { return _previewing; }
    [[nodiscard]] const QList<EpgEntry>& guide() const { return _guide; }
    [[nodiscard]] bool guideLoading() const { return _guideLoading; }
    [[nodiscard]] bool fullscreenOpen() const { return _fullscreenOpen; }
    [[nodiscard]] Player* previewPlayer() const { return _player; }
    // Keeps the preview's channel asked for while it fails (never reported:
    // only full-screen players report).
    [[nodiscard]] LiveWatch* previewWatch() const { return _watch; }
    [[nodiscard]] QWidget* videoSurface() const { return _surface; }
    [[nodiscard]] CategoryList* categories() const { return _categories; }
    [[nodiscard]] ChannelList* channelList() const { return _list; }
    [[nodiscard]] TextField* searchField() const { return _search; }
    // The middle column's empty text, when it shows.
    [[nodiscard]] EmptyState* channelsEmpty() const;
    [[nodiscard]] live_screen::PreviewPanel* previewPanel() const { return _panel; }
    [[nodiscard]] TextButton* guideButton() const { return _guideButton; }

    // The programme guide of the channels the middle column shows, over the
    // window; null when there are none.
    GuidePage* openGuide();

signals:
    // The guide or its loading state changed.
    void guideChanged();

protected:
    // Coming back does not start the preview again: the play button shows.
    void onLeft() override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The actions of the rows, the video area and the panel's buttons.
    void _preview(const LiveChannel& channel);
    void _fullscreenSelected();
    void _toggleFavourite(int streamId);
    void _selectCategory(const QString& id);
    void _setQuery(const QString& text);
    void _rebuildCategories();
    void _rebuildSource();
    void _rebuildChannels();
    void _dropUnseen();
    void _favouritesChanged();
    void _ensurePlayer();
    void _openSelected();
    QCoro::Task<void> _loadEpg(LiveChannel channel);
    void _stopPreview();
    QCoro::Task<void> _fullscreen(QList<LiveChannel> channels, LiveChannel channel);
    QCoro::Task<int> _openFullscreen(QList<LiveChannel> channels, int index);
    void _scheduleRestart();
    void _restartPreview();

    Services& _services;
    PlayerConfig _config;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    QString _category = allId;
    ChannelListFilter _channels;
    std::optional<LiveChannel> _selected;
    QList<EpgEntry> _guide;
    bool _guideLoading = false;
    quint64 _guideRequest = 0;
    bool _previewing = false;
    bool _fullscreenOpen = false;
    std::unique_ptr<TimerHandle> _restart;

    QPointer<Player> _player;
    QPointer<LiveWatch> _watch;
    QPointer<QWidget> _surface;

    CategoryList* _categories;
    TextField* _search;
    QWidget* _clear;
    QWidget* _middleColumn = nullptr;
    QHBoxLayout* _searchRow = nullptr;
    QStackedWidget* _middle;
    ChannelList* _list;
    EmptyState* _empty;
    live_screen::PreviewPanel* _panel;
    TextButton* _guideButton;
};
