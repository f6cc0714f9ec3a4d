/*
 * Builds the page's widgets once, then fills them through one function, _rebuild, which derives
 * whatever can change from the movie, the loaded details and the profile store. The constructor
 * runs it with the catalogue's record alone and then starts the request; the answer or its failure
 * stores the details and runs it again. The profile store's signals run it too, so the button
 * handlers touch no widget themselves.
 */
#include "pages/movie/movie_detail.h"

#include "core/platform/url_opener.h"
#include "core/profiles.h"
#include "core/session.h"
#include "core/xtream.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "pages/player/playback.h"
#include "ui/backdrop.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/facts_line.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <qcoro/qcorotask.h>

namespace {

// The request in a frame of its own that holds its copy of the client.
QCoro::Task<VodInfo> vodInfoOf(Xtream xtream, int streamId)
{
    // A coroutine's by-value parameter lives in its frame, so the client called here exists until
    // the request has answered, whatever becomes of the object the caller passed. A reference
    // parameter would lose that.
    VodInfo info = co_await xtream.vodInfo(streamId);
    co_return info;
}

// Rich text only for the credits, whose values are escaped (creditText).
QLabel* blockLabel(qreal px, QRgb color, Qt::TextFormat format = Qt::PlainText)
{
    QLabel* label = DetailPage::textLabel(px, QFont::Normal, color);
    // Plain by default, so markup in a text from the server is shown as typed instead of being
    // interpreted.
    label->setTextFormat(format);
    label->setWordWrap(true);
    label->setMaximumWidth(MovieDetail::textWidth);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// "<b>Reparto</b>: value", the value shown as plain text.
QString creditText(const QString& label, const QString& value)
{
    // Both values go in with one arg call, so a "%1" inside the value is left alone. "Tom & Ana"
    // becomes "Tom &amp; Ana"; the label is not escaped and has to be a literal of ours.
    return QStringLiteral("<b>%1</b>: %2").arg(label, value.toHtmlEscaped());
}

} // namespace

// Members are initialised in the header's order, and both names read _movie, so _movie must stay
// declared before them. The movie parameter is moved from there and must not be used afterwards.
MovieDetail::MovieDetail(Services& services, Movie movie, QWidget* parent)
    : DetailPage(services.images, parent), _services(services), _movie(std::move(movie)),
      _name(_movie.name().toString()), _libraryName(_movie.rawName().toString()),
      _poster(new NetImage(services.images)), _title(textLabel(34, QFont::Black, Brand::text)),
      _facts(new FactsLine(3, textWidth)), _main(new FilledButton(QStringLiteral("Reproducir"))),
      _startOver(new OutlinedButton(QStringLiteral("Desde el inicio"))),
      _favourite(new OutlinedButton(QStringLiteral("Mis películas"))),
      _trailer(new OutlinedButton(QStringLiteral("Tráiler"))), _strip(new ProgressStrip),
      _spinner(new CircularSpinner(28, 3)), _plot(blockLabel(Brand::TextPx::field, Brand::cardTitle)),
      _cast(blockLabel(Brand::TextPx::body, Brand::muted, Qt::RichText)),
      _director(blockLabel(Brand::TextPx::body, Brand::muted, Qt::RichText))
{
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(48, 84, 48, 48);

    QVBoxLayout* column = posterAndTitle(row, _poster, {posterWidth, posterHeight}, _title, textWidth);
    column->addWidget(_facts);

    _main->setGlyph(Icon::playArrow);
    _startOver->setGlyph(Icon::replay);
    _trailer->setGlyph(Icon::videocam);
    addButtons(column, {_main, _startOver, _favourite, _trailer}, textWidth);

    // The strip sits in a row of its own: added straight to the column, its
    // fixed width would cap the column's width and fold the buttons into a
    // column of their own.
    _strip->setFixedWidth(stripWidth);
    auto* stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->addWidget(_strip);
    stripRow->addStretch(1);
    column->addLayout(stripRow);
    column->addWidget(_spinner, 0, Qt::AlignLeft);
    column->addWidget(_plot);
    column->addWidget(_cast);
    column->addWidget(_director);
    column->addStretch(1);
    row->addLayout(column, 1);
    setContent(content);

    // Passes true even when nothing is saved and the button reads "Reproducir"; only the
    // start-over button asks to ignore a saved position.
    connect(_main, &QAbstractButton::clicked, this, [this] { _play(true); });
    connect(_startOver, &QAbstractButton::clicked, this, [this] { _play(false); });
    connect(_favourite, &QAbstractButton::clicked, this, [this] { _toggleFavourite(); });
    connect(_trailer, &QAbstractButton::clicked, this, [this] { _openTrailer(); });
    const auto rebuild = [this] { _rebuild(); };
    connect(&_services.profiles, &ProfileStore::favouritesChanged, this, [rebuild](FavouriteKind kind) {
        if (kind == FavouriteKind::Movies)
            rebuild();
    });
    connect(&_services.profiles, &ProfileStore::progressChanged, this, rebuild);
    connect(&_services.profiles, &ProfileStore::libraryPulled, this, rebuild);
    connect(&_services.profiles, &ProfileStore::profileChanged, this, rebuild);

    // The keyboard lands on the main button when the page opens and when it
    // comes back from the player, so Enter plays (or goes on) at once.
    setFocusProxy(_main);
    _title->setText(_name);
    // Runs before the request so the page has content and a spinner while it waits. The rebuilt
    // signal of this first run goes out before anyone outside can have connected to it.
    _rebuild();
    _load();
}

MovieDetail::~MovieDetail()
{
    *_alive = false;
}

// The page keeps the services reference, so they must outlive it. The context is read only before
// the wait and may go away during it; the stack is looked up before the page is made, so leaving
// early creates nothing.
QCoro::Task<void> MovieDetail::open(QWidget* context, Services& services, Movie movie)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    auto* page = new MovieDetail(services, std::move(movie));
    navigator->push(page);
    co_await navigator->closed(page);
}

QCoro::Task<void> MovieDetail::_load()
{
    // Copied before the first suspension: afterwards the page may be gone, and reading the member
    // itself would touch freed memory.
    const std::shared_ptr<bool> alive = _alive;
    VodInfo info;
    try {
        info = co_await vodInfoOf(_services.session.xtream(), _movie.streamId());
    } catch (...) {
        // No message: the page goes on with what the catalogue's record has.
        info = VodInfo();
    }
    if (!*alive)
        co_return;
    // Stored after a failure too. An empty VodInfo differs from none: it stops the spinner, while
    // the pictures and rating still fall back to the catalogue's record.
    _details = std::move(info);
    _rebuild();
}

void MovieDetail::_rebuild()
{
    const ProfileStore& profiles = _services.profiles;
    const std::optional<ResumeEntry> resume = profiles.movieResume(_libraryName);
    const bool favourite = profiles.isFavMovie(_libraryName);
    // Null until the request has ended, so each use below tests it first. It points into _details,
    // which nothing here replaces while it is in use.
    const VodInfo* d = _details ? &*_details : nullptr;

    // Each picture falls back by itself: details with a cover but no backdrop give the poster the
    // cover and the background the catalogue's icon.
    backdrop()->setUrl(d && !d->backdrop.isEmpty() ? d->backdrop : _movie.streamIcon().toString());
    _poster->setUrl(d && !d->cover.isEmpty() ? d->cover : _movie.streamIcon().toString());

    _facts->setRating(ratingText(d && !d->rating.isEmpty() ? QStringView(d->rating) : _movie.rating()));
    // A date of "2019-05-03" shows "2019"; one shorter than four characters leaves this piece
    // empty.
    _facts->setText(0, d && d->releaseDate.size() >= 4 ? d->releaseDate.left(4) : QString());
    _facts->setText(1, d ? d->duration : QString());
    _facts->setText(2, d ? d->genre : QString());

    _main->setText(resume ? QStringLiteral("Continuar (%1)").arg(fmtDuration(resume->position()))
                          : QStringLiteral("Reproducir"));
    // The new text changes the width the button needs, for example when a position is added, so
    // the layout is told to measure it again.
    _main->updateGeometry();
    _startOver->setVisible(resume.has_value());
    _favourite->setText(favourite ? QStringLiteral("En mis películas") : QStringLiteral("Mis películas"));
    _favourite->setGlyph(favourite ? Icon::favorite : Icon::favoriteBorder,
                         favourite ? Brand::color(Brand::accent) : QColor());
    _favourite->updateGeometry();
    _trailer->setVisible(d && !d->youtubeTrailer.isEmpty());
    _strip->setVisible(resume.has_value());
    // The strip gets a fraction: a pro of 45 gives 0.45. The divisor is floating so that a whole
    // number is not cut to 0.
    _strip->setValue(resume ? resume->pro / 100.0 : 0);

    _spinner->setVisible(!d);
    _plot->setText(d ? d->plot : QString());
    _plot->setVisible(d && !d->plot.isEmpty());
    _cast->setText(d ? creditText(QStringLiteral("Reparto"), d->cast) : QString());
    // Tests the raw value, not the label's text, which is never empty once details exist: with no
    // cast it would still read "Reparto: ".
    _cast->setVisible(d && !d->cast.isEmpty());
    _director->setText(d ? creditText(QStringLiteral("Dirección"), d->director) : QString());
    _director->setVisible(d && !d->director.isEmpty());
    // Last, so a listener finds the widgets already up to date.
    emit rebuilt();
}

QString MovieDetail::factsText() const
{
    return _facts->text();
}

void MovieDetail::_play(bool resume)
{
    // Ignores a click that arrives when the page is no longer on top, so a quick second click
    // cannot start playback again from underneath.
    if (!onTop())
        return;
    Playback::movie(this, _services, _movie, resume);
}

void MovieDetail::_toggleFavourite()
{
    _services.profiles.toggleFavMovie(_libraryName);
}

void MovieDetail::_openTrailer()
{
    // The button is hidden in these cases, but the test also guards the dereference below, since
    // _details is empty until the request ends.
    if (!_details || _details->youtubeTrailer.isEmpty())
        return;
    // The server's value is appended as it stands, so the base must end exactly where that value
    // begins.
    _services.urls.open(QUrl(_services.settings.trailerBase + _details->youtubeTrailer));
}
