#pragma once
// The live TV screen's channel column: one 64-pixel row per channel (number,
// logo, name on up to two lines, favourite star). Rows are painted, not built,
// and only those in view, so a list of tens of thousands scrolls like a short
// one. The rows are whatever a ChannelListFilter lets through; its owner keeps
// it and tells the list when it changed.
#include <QAbstractScrollArea>
#include <QHash>

#include <functional>
#include <optional>

class ChannelListFilter;
class HoverTracker;
class ImageCache;
class ImageTicket;

class ChannelList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    ChannelList(ImageCache* cache, const ChannelListFilter& filter, QWidget* parent = nullptr);
    ~ChannelList() override;

    // The filter's rows changed: the keyboard's row and image requests are forgotten.
    void rowsChanged();
    // Favourites or the selection changed in place.
    void refresh();
    void scrollToTop();
    void setSelected(std::optional<int> streamId);
    void setIsFavourite(std::function<bool(int streamId)> isFavourite);

    std::function<void(int row)> onPreview;
    std::function<void(int row)> onFullscreen;
    std::function<void(int row)> onToggleFavourite;

    [[nodiscard]] int count() const;
    // Viewport coordinates; empty where there is no such row.
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] QRect starRect(int row) const;
    [[nodiscard]] int rowAt(const QPoint& pos) const;
    // The star is drawn: a favourite's always, another's while its row is highlighted.
    [[nodiscard]] bool starShown(int row) const;
    [[nodiscard]] HoverTracker& tracker() const { return *_tracker; }
    [[nodiscard]] QSize sizeHint() const override { return {380, 480}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Lines {
        QString first, second;
    };
    void _layout();
    void _dropHidden();
    void _setCurrent(int row);
    [[nodiscard]] int _starAt(const QPoint& pos) const;
    [[nodiscard]] const Lines& _lines(int row, qreal width);

    ImageCache* _cache;
    const ChannelListFilter& _filter;
    std::optional<int> _selected;
    std::function<bool(int)> _isFavourite;
    HoverTracker* _tracker;
    QHash<int, ImageTicket*> _tickets; // by row
    QHash<int, Lines> _names;          // by row (ids may repeat), for the current width
    qreal _namesWidth = -1;
    int _starPressed = -1;
};
