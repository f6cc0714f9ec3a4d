#pragma once
// The search section: one field over live channels, movies and series at
// once. The catalogue is searched a short pause after the last key, and the
// hits show in up to three sections: channel chips that play the channel
// (zapping along the hits), and rows of posters that open the film's or the
// series' page. The last query and its hits stay while other sections show.
#include "core/catalog_items.h"
#include "frame/section.h"

#include <QList>
#include <QString>

#include <memory>

class EmptyState;
class HRow;
class QScrollArea;
class QVBoxLayout;
class SectionTitle;
class TextField;
class TimerHandle;
struct Services;

class SearchScreen final : public Section {
    Q_OBJECT
public:
    static constexpr int pauseMs = 250;
    static constexpr int chipWidth = 260;
    static constexpr int posterWidth = 160;
    static inline const QString hint = QStringLiteral("Canales, películas o series...");

    explicit SearchScreen(Services& services, QWidget* parent = nullptr);
    ~SearchScreen() override;

    // What the screen shows, for tests.
    [[nodiscard]] TextField* field() const { return _field; }
    [[nodiscard]] const QString& searchedText() const { return _searched; }
    [[nodiscard]] const SearchResults& results() const { return _results; }
    // How many searches ran since the screen was made.
    [[nodiscard]] int searches() const { return _searches; }
    // The empty state when it shows instead of hits, else null.
    [[nodiscard]] EmptyState* emptyState() const { return _empty; }
    // The titles of the sections shown, in order ("Canales (3)", ...).
    [[nodiscard]] QStringList sectionTitles() const;
    [[nodiscard]] const QList<QWidget*>& channelChips() const { return _chips; }
    [[nodiscard]] HRow* movieRow() const { return _movieRow; }
    [[nodiscard]] HRow* seriesRow() const { return _seriesRow; }

signals:
    // After the hits (or the empty state) were laid out anew.
    void redrawn();

protected:
    void onEntered() override;
    void refresh() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _onChanged();
    void _search();
    void _searchAgain();
    void _redraw();
    void _clearHits();
    void _refreshHearts();
    [[nodiscard]] QList<QWidget*> _focusables() const;
    [[nodiscard]] QWidget* _movieCard(int index);
    [[nodiscard]] QWidget* _seriesCard(int index);

    Services& _services;
    QScrollArea* _scroll;
    TextField* _field;
    QWidget* _hits;
    QVBoxLayout* _hitsColumn;
    std::unique_ptr<TimerHandle> _pending;
    SearchResults _results;
    QString _searched;
    int _searches = 0;
    bool _focusedOnce = false;

    EmptyState* _empty = nullptr;
    QList<SectionTitle*> _titles;
    QList<QWidget*> _chips;
    HRow* _movieRow = nullptr;
    HRow* _seriesRow = nullptr;
};
