#pragma once
// The home section: a greeting with the profile and the day, the account's
// expiry, three counters that lead to their sections, and rows to go on
// watching, today's matches, the favourite channels, the newest films and
// series, and the profile's films and series. It keeps nothing of its own:
// each change of the catalogue, the library, the matches or the account
// rebuilds it (while it shows; otherwise when it shows next). Rows build
// only the cards in view.
#include "core/home_rows.h"
#include "frame/section.h"

#include <QDateTime>
#include <optional>
#include <QList>

class HRow;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SectionTitle;
class ShellActions;
struct Services;

class HomeScreen final : public Section {
    Q_OBJECT
public:
    static constexpr int posterWidth = 160;

    HomeScreen(Services& services, ShellActions* actions, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // What the screen shows, for tests and the benchmark.
    [[nodiscard]] const HomeRows& rows() const { return _rows; }
    [[nodiscard]] QString greeting() const;
    [[nodiscard]] QString expiryText() const; // empty without an expiry chip
    // The titles of the rows shown, in order.
    [[nodiscard]] QStringList rowTitles() const;
    // The row under a title, or null.
    [[nodiscard]] HRow* row(const QString& title) const;
    [[nodiscard]] QList<QWidget*> statBoxes() const { return _stats; }

signals:
    void rebuilt();

protected:
    void refresh() override { _rebuild(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _rebuild();
    void _buildHeader(QVBoxLayout* column);
    void _buildStats(QVBoxLayout* column);
    void _addRow(QVBoxLayout* column, const QString& title, int height, int count,
                 std::function<QWidget*(int)> builder, const QString& action = {}, int section = -1);
    [[nodiscard]] QList<QWidget*> _focusables() const;

    Services& _services;
    ShellActions* _actions;
    HomeRows _rows;
    QScrollArea* _scroll;
    QWidget* _content = nullptr;
    QLabel* _greeting = nullptr;
    QLabel* _expiry = nullptr;
    std::optional<QDateTime> _shownExpiry; // what the header was built with
    bool _fromTop = false;                 // another profile: the next build starts at the top
    QString _shownStatus;
    QList<QWidget*> _stats;
    QList<SectionTitle*> _titles;
    QList<HRow*> _rowWidgets;
};
