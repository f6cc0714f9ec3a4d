#pragma once
// The live TV screen's channel column: one 64-pixel row per channel (number,
// logo, name on up to two lines, favourite star). Rows are painted, not built,
// and only those in view, so a list of tens of thousands scrolls like a short
// one. The rows are whatever a ChannelListFilter lets through; its owner keeps
// it and tells the list when it changed. With a NowNext, each row shows the
// programme on now and its progress, from what that service holds.
#include "ui/virtual_list.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class ChannelListFilter;
class ImageCache;
class ImageTicket;
class NowNext;
class QPainter;

class ChannelList final : public VirtualList {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    ChannelList(ImageCache* cache, const ChannelListFilter& filter, QWidget* parent = nullptr);
    ~ChannelList() override;

    // The filter's rows changed: the keyboard's row and image requests are forgotten.
    void rowsChanged();
    // Favourites or the selection changed in place.
    void refresh();
    void setSelected(std::optional<int> streamId);
    void setIsFavourite(std::function<bool(int streamId)> isFavourite);
    // Plain rows: a smaller logo and the name, no number and no star (a chooser's list).
    void setPlain(bool plain);
    // Where the rows' programmes on now come from (none: names only).
    void setNowNext(NowNext* nowNext);

    // The programme line under a channel's name: its title (already fitted
    // to the width) and a thin progress line under it, within `area`;
    // `onAccent`: over an accent fill (the playing row), in the text colour.
    static void paintOnNow(QPainter& p, const QRectF& area, const QString& title, qreal progress,
                           bool onAccent = false);
    [[nodiscard]] static const QFont& onNowFont();
    // The height paintOnNow takes.
    [[nodiscard]] static qreal onNowHeight();

    [[nodiscard]] int count() const override;
    // Viewport coordinates; empty where there is no such row.
    [[nodiscard]] QRect itemRect(int row) const override;
    [[nodiscard]] int itemAt(const QPoint& pos) const override;
    [[nodiscard]] QRect starRect(int row) const;
    // The star is drawn: a favourite's always, another's while its row is highlighted.
    [[nodiscard]] bool starShown(int row) const;
    [[nodiscard]] QSize sizeHint() const override { return {380, 480}; }

signals:
    // A click or Enter on a row: previewing; a double click: full screen.
    // (`activated` and `doubleActivated` of the base say the same.)
    void favouriteToggled(int row);

protected:
    [[nodiscard]] std::pair<int, int> itemsBetween(qreal top, qreal bottom) const override;
    [[nodiscard]] qreal contentHeight() const override { return qreal(count()) * rowHeight; }
    void viewMoved() override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Lines {
        QString first, second;
        QString single;                   // the name on one line, above a programme
        QString programme, programmeLine; // the programme's title, and as it fits
    };
    [[nodiscard]] int _starAt(const QPoint& pos) const;
    [[nodiscard]] Lines& _lines(int row, qreal width);
    // The rows in view, told to the NowNext (none while hidden).
    void _wantRows();

    ImageCache* _cache;
    const ChannelListFilter& _filter;
    std::optional<int> _selected;
    std::function<bool(int)> _isFavourite;
    QHash<int, ImageTicket*> _tickets; // by row
    QHash<int, Lines> _names;          // by row (ids may repeat), for the current width
    qreal _namesWidth = -1;
    int _starPressed = -1;
    bool _plain = false;
    QPointer<NowNext> _nowNext; // may go first: the list then shows names only
};
