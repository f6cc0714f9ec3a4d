#pragma once
// Over a live picture that keeps failing: the channel is down and its player
// reconnects by itself. The pointer passes through to what lies under it, so
// the user can zap away or leave meanwhile. Full size over the player page,
// compact over a small video area (rounded to its corners).
#include <QStringList>
#include <QWidget>

class QLabel;

class ChannelDownOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ChannelDownOverlay(bool compact = false, QWidget* parent = nullptr);
    // Every text it shows, top to bottom.
    [[nodiscard]] QStringList texts() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _compact;
    QLabel* _title;
    QLabel* _note;
};
