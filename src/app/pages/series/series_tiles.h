#pragma once
// The pieces of the series page's lower half: the season selector's labels
// (its chips are FilterChips) and an episode tile of the season's list, a
// Hoverable: highlighted under the pointer or the keyboard, Enter or a click
// plays it.
#include "core/models.h"
#include "ui/hoverable.h"

#include <QString>

#include <memory>
#include <optional>

class ImageCache;
class ImageSlot;
struct ResumeEntry;

// "Temporada 2" for a whole number, the bare key otherwise.
[[nodiscard]] QString seasonLabel(const QString& key);

class EpisodeTile final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int thumbWidth = 190;
    static constexpr int thumbHeight = 107;
    static constexpr int padding = 12;
    static constexpr int numberWidth = 56;
    static constexpr int tileHeight = 140;
    static constexpr int plotLines = 3;

    // `cover`: the picture when the episode has none of its own.
    EpisodeTile(ImageCache* images, Episode episode, QString cover, QWidget* parent = nullptr);
    ~EpisodeTile() override;

    void setResume(const std::optional<ResumeEntry>& resume);
    [[nodiscard]] const Episode& episode() const { return _episode; }
    // The strip's fill (0..1), none without a resume entry.
    [[nodiscard]] std::optional<qreal> progress() const { return _progress; }
    // "Te quedaste en 12min", or empty.
    [[nodiscard]] const QString& resumeText() const { return _resumeText; }
    [[nodiscard]] QString imageUrl() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter, qreal highlight) override;

private:
    Episode _episode;
    QString _cover;
    std::optional<qreal> _progress;
    QString _resumeText;
    std::unique_ptr<ImageSlot> _slot;
};
