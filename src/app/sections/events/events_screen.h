#pragma once
// The sports events section: the day's matches on the line's event channels,
// live first, then coming, then finished (hidden until asked for), filtered
// by league chips and a search over teams and leagues. A card plays its
// match's channel. Redrawn whenever the events store or the catalogue's
// event channels change; the filters stay across visits.
#include "core/events.h"
#include "frame/section.h"

#include <QList>
#include <QString>

class EmptyState;
class EventCard;
class FilterChip;
class HRow;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SectionTitle;
class TextField;
struct Services;

class EventsScreen final : public Section {
    Q_OBJECT
public:
    static inline const QString allLeagues = QStringLiteral("Todas las ligas");
    static inline const QString noEventsText = QStringLiteral("No hay eventos programados por ahora.");
    static inline const QString noMatchText = QStringLiteral("No hay eventos con ese filtro.");

    EventsScreen(Services& services, QWidget* parent = nullptr);
    ~EventsScreen() override;

    // What the screen shows, for tests.
    [[nodiscard]] TextField* searchField() const { return _search; }
    [[nodiscard]] FilterChip* finishedToggle() const { return _finished; }
    [[nodiscard]] HRow* leagueRow() const { return _leagues; }
    [[nodiscard]] const QStringList& leagues() const { return _leagueNames; }
    [[nodiscard]] const QString& leagueFilter() const { return _league; }
    [[nodiscard]] bool hideFinished() const { return _hideFinished; }
    // The section titles shown, in order, and the cards under them.
    [[nodiscard]] QStringList groupTitles() const;
    [[nodiscard]] const QList<EventCard*>& cards() const { return _cards; }
    // The empty state's text when it shows instead of matches, else empty.
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool spinning() const;

    void setLeague(const QString& league);
    void setHideFinished(bool hide);

signals:
    void redrawn();

protected:
    void refresh() override { _redraw(); }
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _redraw();
    void _rebuildLeagues();
    [[nodiscard]] QList<QWidget*> _focusables() const;

    Services& _services;
    QString _league;
    QString _searchText;
    bool _hideFinished = true;
    QStringList _leagueNames;

    QGridLayout* _header;
    QLabel* _title;
    QWidget* _tools;
    TextField* _search;
    FilterChip* _finished;
    HRow* _leagues;
    QStackedWidget* _body;
    EmptyState* _empty;
    QWidget* _spinnerPage;
    QScrollArea* _scroll;
    QWidget* _list;
    QVBoxLayout* _listColumn;
    QList<SectionTitle*> _titles;
    QList<QWidget*> _grids;
    QList<EventCard*> _cards;
};
