#pragma once
// The programme guide as a grid: channels as rows, time as columns, a line
// at the present moment. Nothing in it is a widget per row or per programme:
// one paint draws the rows in view from whatever the source hands out for
// that window of time, so a line of 30,000 channels costs what a screenful
// costs. Keyboard first: the arrows move between programmes (left and right
// by time, up and down by channel at the same moment), Page Up and Page Down
// by a screenful, Home back to what is on now; Enter (or a double click)
// activates the programme under the focus.
#include "core/guide.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;

class GuideGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 62;
    static constexpr int headerHeight = 38;
    static constexpr int channelWidth = 236;
    static constexpr int narrowChannelWidth = 180; // a window under 1100 px wide
    static constexpr qint64 slotMs = 30 * 60 * 1000;
    static constexpr int slotWidth = 200; // pixels per half hour

    struct Row {
        int number = 0;
        QString name;
        int archiveDays = 0; // 0: the server keeps nothing of its past
    };

    // One row's programmes overlapping [fromMs, toMs), in time order. The
    // views need to last only until the source is next asked.
    using Source = std::function<QList<Guide::Programme>(int row, qint64 fromMs, qint64 toMs)>;

    // What the focus is on: a programme, or a stretch the guide says nothing of
    // (up to a half hour, so the keyboard can always cross it).
    struct Cell {
        int row = -1;
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QString title;
        QString description;
        bool programme = false;
    };

    // Whether a channel that keeps `archiveDays` still has a programme that
    // started at startMs.
    [[nodiscard]] static bool keeps(int archiveDays, qint64 startMs, qint64 nowMs)
    {
        return archiveDays > 0 && startMs >= nowMs - archiveDays * 24ll * 3600 * 1000;
    }

    explicit GuideGrid(Clock& clock, QWidget* parent = nullptr);
    ~GuideGrid() override;

    void setRows(QList<Row> rows);
    void setSource(Source source);
    // Whether a row's programmes are still on their way (its empty row says so).
    void setPending(std::function<bool(int row)> pending) { _pending = std::move(pending); }
    // How far the grid scrolls back and ahead; the present is always inside.
    void setSpan(qint64 firstMs, qint64 lastMs);
    // The source has more to say: repaint, and read the focused cell again.
    void refresh();
    // The focus on the current row's programme on now, with now in view.
    void goToNow();
    // The focus on a row (kept in view), at the same moment.
    void focusRow(int row);

    [[nodiscard]] const QList<Row>& rows() const { return _rows; }
    [[nodiscard]] const Cell& focused() const { return _focus; }
    [[nodiscard]] int topRow() const { return _top; }
    [[nodiscard]] int visibleRows() const;
    [[nodiscard]] qint64 leftMs() const { return _leftMs; }
    [[nodiscard]] qint64 visibleMs() const;
    [[nodiscard]] qint64 firstMs() const { return _firstMs; }
    [[nodiscard]] qint64 lastMs() const { return _lastMs; }
    // Where a cell is drawn (for tests and the pointer).
    [[nodiscard]] QRect cellRect(const Cell& cell) const;
    // The cell of a row at a moment, as the keyboard would find it.
    [[nodiscard]] Cell cellAt(int row, qint64 ms) const;

signals:
    void focusChanged();
    void activated(const GuideGrid::Cell& cell);
    // The rows now in view changed (listings fetched lazily follow them).
    void rowsInView(int first, int last);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] int _channelWidth() const;
    [[nodiscard]] int _xOf(qint64 ms) const;
    [[nodiscard]] qint64 _msAt(int x) const;
    [[nodiscard]] int _rowAt(int y) const;
    void _setFocus(Cell cell, bool keepAnchor = false);
    bool _focusAt(QPoint at);
    void _scrollToFocus();
    void _setTop(int top);
    void _setLeft(qint64 ms);
    void _moveRows(int delta);
    void _announceRows();
    void _paintHeader(QPainter& p, qint64 nowMs);
    void _paintRow(QPainter& p, int row, int y, qint64 nowMs);
    void _drawText(QPainter& p, const QFont& font, int fontId, QStringView text, const QRect& box);
    void _fillRounded(QPainter& p, const QRect& box, const QColor& color);
    [[nodiscard]] QString _clockText(qint64 ms) const;
    [[nodiscard]] int _minuteOfDay(qint64 ms) const;
    class TextCache;

    Clock& _clock;
    QList<Row> _rows;
    Source _source;
    std::function<bool(int row)> _pending;
    qint64 _firstMs = 0;
    qint64 _lastMs = 0;
    qint64 _leftMs = 0;
    int _top = 0;
    Cell _focus;
    qint64 _anchorMs = 0; // the moment up and down keep
    int _announcedFirst = -1, _announcedLast = -1;
    QFont _titleFont, _timeFont, _nameFont, _headerFont;
    std::unique_ptr<TextCache> _texts;
    QHash<quint64, QImage> _discs; // a smooth disc per block colour, for the corners
    int _offsetS = 0; // the local clock's offset, read once a paint
};

Q_DECLARE_METATYPE(GuideGrid::Cell)
