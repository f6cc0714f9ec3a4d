#pragma once
// A match's card: the league, the state (a pulsing "EN VIVO", "FINAL",
// "PRÓXIMO"), the two teams with their crests, and between them the start
// time, "vs" or the score (with the minute while live). Painted by one
// widget; a click or Enter runs the tap action.
#include "core/events.h"
#include "ui/hoverable.h"

#include <memory>

class ImageCache;
class ImageSlot;
class QVariantAnimation;

// "20:30" -> "8:30 p. m.", as every time reads; a text that is no time comes back as it is.
[[nodiscard]] QString eventHour(const QString& time);

class EventCard final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int height = 150;
    static constexpr int centreWidth = 82;
    static constexpr int pulseMs = 900;

    EventCard(ImageCache* images, EventItem event, qreal width, QWidget* parent = nullptr);
    ~EventCard() override;

    [[nodiscard]] const EventItem& event() const { return _event; }
    // What the centre shows: the hour, "vs" or "2 - 1".
    [[nodiscard]] QString centreText() const;
    // "EN VIVO", "FINAL" or "PRÓXIMO".
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] QSize sizeHint() const override;
    void setCardWidth(qreal width);

protected:
    void paintContent(QPainter& painter, qreal highlight) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    EventItem _event;
    qreal _width;
    std::unique_ptr<ImageSlot> _league, _home, _away;
    QVariantAnimation* _pulse = nullptr;
};
