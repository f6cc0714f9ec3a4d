#pragma once
// What live playback lays over the picture: the channel banner with the guide,
// and the channel list docked to the right.
#include "core/xtream.h"
#include "ui/virtual_list.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ChannelLogo;
class FilledButton;
class ImageCache;
class NowNext;
class OutlinedButton;
class ImageSlot;
class QLabel;
class QPropertyAnimation;
class ProgressStrip;

namespace player {

// The programme on air at `now` (the first whose start is not after now and
// whose end is after it) and the one listed right after it; -1 when none.
[[nodiscard]] std::pair<int, int> onAir(const QList<EpgEntry>& epg, const QDateTime& now);

} // namespace player

class ChannelBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 520;

    explicit ChannelBanner(ImageCache* images, QWidget* parent = nullptr);
    void show(const QString& logo, int number, const QString& title, const QList<EpgEntry>& epg, const QDateTime& now);
    // Every text the banner shows, top to bottom (for tests and accessibility).
    [[nodiscard]] QStringList texts() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChannelLogo* _logo;
    QLabel* _name;
    QLabel* _none;
    QLabel* _now;
    QWidget* _times;
    QLabel* _from;
    ProgressStrip* _progress;
    QLabel* _to;
    QLabel* _next;
    QLabel* _hint;
};

// Over an item that cannot play: what happened, and the ways on.
class ErrorView final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorView(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    [[nodiscard]] QString message() const;
    [[nodiscard]] OutlinedButton* backButton() const { return _back; }
    [[nodiscard]] OutlinedButton* reportButton() const { return _report; }
    [[nodiscard]] FilledButton* retryButton() const { return _retry; }

signals:
    void backRequested();
    void reportRequested();
    void retryRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* _message;
    OutlinedButton* _back;
    OutlinedButton* _report;
    FilledButton* _retry;
};

// Under the loading spinner, once a start takes a while: what is being
// opened and what goes on ("Conectando…", "Reintentando…"); alone over the
// picture a zap keeps, one line ("Cargando {canal}…", no status).
class LoadingNote final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;
    explicit LoadingNote(QWidget* parent = nullptr);
    void setTexts(const QString& name, const QString& status);
    // Wide enough for its texts on one line each, margins included.
    [[nodiscard]] int naturalWidth() const;
    // Every text it shows, top to bottom.
    [[nodiscard]] QStringList texts() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* _name;
    QLabel* _status;
};

struct ChannelRow {
    int number = 0;
    QString logo;
    QString title;
    std::optional<int> streamId; // live channels: whose programme on now the row shows
};

// The page's channels, the playing one marked; the keys stay the page's.
// A click on a row sends `activated`.
class ChannelListView final : public VirtualList {
    Q_OBJECT
public:
    static constexpr int rowHeight = 60;

    explicit ChannelListView(ImageCache* images, QWidget* parent = nullptr);
    ~ChannelListView() override;
    void setRows(QList<ChannelRow> rows);
    // Where the rows' programmes on now come from (none: names only).
    void setNowNext(NowNext* nowNext);
    void setPlaying(int index);
    // Brings the playing row into view, by a jump only when it is far off.
    void keepPlayingInView();

    [[nodiscard]] int count() const override { return int(_rows.size()); }
    [[nodiscard]] QRect itemRect(int index) const override;
    [[nodiscard]] int itemAt(const QPoint& pos) const override;

protected:
    [[nodiscard]] std::pair<int, int> itemsBetween(qreal top, qreal bottom) const override;
    [[nodiscard]] qreal contentHeight() const override { return qreal(count()) * rowHeight; }
    void paintEvent(QPaintEvent*) override;
    void viewMoved() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _wantRows();

    ImageCache* _images;
    QPointer<NowNext> _nowNext; // may go first: the list then shows names only
    QList<ChannelRow> _rows;
    int _playing = -1;
    // Only rows in view hold a logo request; the rest let theirs go.
    std::map<int, std::unique_ptr<ImageSlot>> _logos;
    QPropertyAnimation* _scroll = nullptr;
};

class ChannelListPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 380;

    explicit ChannelListPanel(ImageCache* images, QWidget* parent = nullptr);
    [[nodiscard]] ChannelListView* view() const { return _view; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChannelListView* _view;
};
