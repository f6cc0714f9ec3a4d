#pragma once
// The page of one movie: backdrop, poster, title, facts, the buttons to play,
// resume, start over, keep it among the profile's movies and watch its
// trailer, and the plot and credits once the server's details arrive. A
// failed details request is silent: the page keeps what the catalogue's
// record has and still plays. Resume and favourite follow the profile store
// live, so coming back from the player shows the new position at once.
#include "core/display_text.h"
#include "core/models.h"
#include "frame/detail_page.h"

#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class BrandButton;
class CircularSpinner;
class FactsLine;
class NetImage;
class ProgressStrip;
class QLabel;
struct Services;

class MovieDetail final : public DetailPage {
    Q_OBJECT
public:
    static constexpr int posterWidth = 260;
    static constexpr int posterHeight = 390;
    static constexpr int textWidth = 820;
    static constexpr int stripWidth = 320;

    MovieDetail(Services& services, Movie movie, QWidget* parent = nullptr);
    ~MovieDetail() override;

    // Pushes the page over context's page stack; completes once it is closed
    // (at once when context is in no stack).
    static QCoro::Task<void> open(QWidget* context, Services& services, Movie movie);

    // What the page shows, for tests.
    [[nodiscard]] const Movie& movie() const { return _movie; }
    // None while the details load; empty texts after a failed request.
    [[nodiscard]] const std::optional<VodInfo>& details() const { return _details; }
    [[nodiscard]] BrandButton* mainButton() const { return _main; }
    [[nodiscard]] BrandButton* startOverButton() const { return _startOver; }
    [[nodiscard]] BrandButton* favouriteButton() const { return _favourite; }
    [[nodiscard]] BrandButton* trailerButton() const { return _trailer; }
    [[nodiscard]] ProgressStrip* progressStrip() const { return _strip; }
    [[nodiscard]] CircularSpinner* spinner() const { return _spinner; }
    [[nodiscard]] NetImage* poster() const { return _poster; }
    [[nodiscard]] QLabel* plotLabel() const { return _plot; }
    [[nodiscard]] QLabel* castLabel() const { return _cast; }
    [[nodiscard]] QLabel* directorLabel() const { return _director; }
    // The facts line as shown, pieces joined with " · "; the rating's star is "★".
    [[nodiscard]] QString factsText() const;

signals:
    // After each rebuild of what the page shows.
    void rebuilt();

private:
    // The buttons' actions.
    void _play(bool resume);
    void _toggleFavourite();
    void _openTrailer();
    QCoro::Task<void> _load();
    void _rebuild();

    Services& _services;
    Movie _movie;
    QString _name;
    QString _libraryName; // as sent: how the profile's library knows the film
    std::optional<VodInfo> _details;
    // Cleared first on destruction: a request answering later leaves the page alone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    NetImage* _poster;
    QLabel* _title;
    FactsLine* _facts;
    BrandButton* _main;
    BrandButton* _startOver;
    BrandButton* _favourite;
    BrandButton* _trailer;
    ProgressStrip* _strip;
    CircularSpinner* _spinner;
    QLabel* _plot;
    QLabel* _cast;
    QLabel* _director;
};
