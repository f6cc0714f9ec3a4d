#pragma once
// One programme of a channel's guide: its times, title and description; the
// programme on now is marked ("AHORA", accent colours and how far it has run).
#include "core/xtream.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

class GuideCard final : public QWidget {
    Q_OBJECT
public:
    GuideCard(EpgEntry entry, const QDateTime& now, QWidget* parent = nullptr);

    // The app's time of day: "9:30 p. m.".
    [[nodiscard]] static QString timeText(const QDateTime& time);
    // start <= now < stop.
    [[nodiscard]] static bool isOn(const EpgEntry& entry, const QDateTime& now);

    [[nodiscard]] const EpgEntry& entry() const { return _entry; }
    [[nodiscard]] bool onNow() const { return _on; }
    [[nodiscard]] qreal progress() const { return _progress; }
    [[nodiscard]] QString times() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {160, heightForWidth(160)}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Layout {
        QStringList title, description;
        qreal height = 0;
    };
    [[nodiscard]] Layout _layout(qreal width) const;

    EpgEntry _entry;
    bool _on;
    qreal _progress;
};
