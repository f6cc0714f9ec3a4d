#pragma once
// The page of one series: backdrop, poster, title, facts, plot and cast; one
// main button that knows where the profile stands (go on with the episode
// left half-way, start the one after the last finished, or play from the
// start); the favourite; the season selector and the season's episodes with
// their progress. A failed load says so and offers to try again; the top of
// the page keeps what the catalogue's record has. Progress and favourites
// follow the profile store live, so coming back from the player shows the
// new state at once.
#include "core/models.h"
#include "core/next_up.h"
#include "frame/detail_page.h"

#include <QList>

#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class BrandButton;
class CircularSpinner;
class ClampedText;
class EpisodeTile;
class FilterChip;
class FactsLine;
class HRow;
class NetImage;
class QLabel;
class QVBoxLayout;
struct Services;

class SeriesDetail final : public DetailPage {
    Q_OBJECT
public:
    static constexpr int posterWidth = 230;
    static constexpr int posterHeight = 345;
    static constexpr int textWidth = 820;
    static constexpr int plotLines = 6;
    static constexpr int castLines = 2;
    static inline const QString failurePrefix = QStringLiteral("No se pudieron cargar los episodios. ");
    static inline const QString noEpisodesText = QStringLiteral("Esta serie todavía no tiene episodios.");

    // continuar: once the details are in, start the next-up episode at once
    // when the profile has progress in the series.
    SeriesDetail(Services& services, Series series, bool continuar = false, QWidget* parent = nullptr);
    ~SeriesDetail() override;

    // Pushes the page over context's page stack; completes once it is closed
    // (at once when context is in no stack).
    static QCoro::Task<void> open(QWidget* context, Services& services, Series series, bool continuar = false);

    // What the page shows, for tests.
    [[nodiscard]] const Series& series() const { return _series; }
    // None until the first load succeeds.
    [[nodiscard]] const std::optional<SeriesInfo>& details() const { return _details; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] const std::optional<QString>& failure() const { return _failure; }
    [[nodiscard]] const std::optional<QString>& selectedSeason() const { return _season; }
    [[nodiscard]] const std::optional<NextUpChoice>& nextUp() const { return _choice; }
    [[nodiscard]] BrandButton* mainButton() const { return _main; }
    [[nodiscard]] BrandButton* favouriteButton() const { return _favourite; }
    [[nodiscard]] BrandButton* retryButton() const { return _retry; }
    [[nodiscard]] QLabel* messageLabel() const { return _message; }
    [[nodiscard]] CircularSpinner* spinner() const { return _spinner; }
    [[nodiscard]] NetImage* poster() const { return _poster; }
    [[nodiscard]] ClampedText* plot() const { return _plot; }
    [[nodiscard]] ClampedText* cast() const { return _cast; }
    [[nodiscard]] HRow* seasonRow() const { return _seasonRow; }
    // The chips built so far (the row builds them as they come into view),
    // in the order of the details' seasons.
    [[nodiscard]] QList<FilterChip*> seasonChips() const;
    [[nodiscard]] const QList<EpisodeTile*>& episodeTiles() const { return _tiles; }
    // The facts line as shown, pieces joined with " · "; the rating's star is "★".
    [[nodiscard]] QString factsText() const;

    // Shows another season's episodes (as a chip does).
    void selectSeason(const QString& key);

signals:
    // After each rebuild of what the page shows.
    void rebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> _load();
    void _play(const QString& season, const QList<Episode>& episodes, int index, bool resume = true);
    void _playChoice();
    [[nodiscard]] std::optional<NextUpChoice> _nextUp() const;
    void _rebuild();
    void _rebuildSeasons();
    void _rebuildEpisodes();
    [[nodiscard]] QString _cover() const;
    [[nodiscard]] bool _arrowKey(QWidget* from, int key);
    void _focus(QWidget* target);
    void _settleFocus(QWidget* target);

    Services& _services;
    Series _series;
    QString _name;
    QString _libraryName; // as sent: how the profile's library knows the series
    bool _continuar;
    std::optional<SeriesInfo> _details;
    std::optional<QString> _failure;
    bool _loading = false;
    std::optional<QString> _season;
    std::optional<NextUpChoice> _choice;
    // Cleared first on destruction: a request answering later leaves the page alone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    NetImage* _poster;
    QLabel* _title;
    FactsLine* _facts;
    BrandButton* _main;
    BrandButton* _favourite;
    ClampedText* _plot;
    ClampedText* _cast;
    QLabel* _message;
    BrandButton* _retry;
    CircularSpinner* _spinner;
    HRow* _seasonRow;
    QWidget* _episodesBox;
    QVBoxLayout* _episodesColumn;
    QList<EpisodeTile*> _tiles;
};
