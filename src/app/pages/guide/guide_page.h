#pragma once
// The programme guide over the window: the channels of the live section's
// category and search as the grid's rows, the programme under the focus told
// in a band above it. Enter plays what is on now, or a past programme from
// its start where the channel keeps it; Esc goes back.
#include "core/models.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class CircularSpinner;
class ClampedText;
class Guide;
class GuideGrid;
class GuideListings;
class IconButton;
class QLabel;
class TextButton;
struct Services;

class GuidePage final : public QWidget {
    Q_OBJECT
public:
    static inline const QString noArchiveText = QStringLiteral("Este canal no guarda programas pasados");
    static inline const QString notYetText = QStringLiteral("Este programa todavía no ha empezado");

    // `focusIndex`: the row that starts with the focus (-1: the first).
    GuidePage(Services& services, QList<LiveChannel> channels, QString listName, int focusIndex,
              QWidget* parent = nullptr);
    ~GuidePage() override;

    // Pushes the page over `context`'s navigator.
    static GuidePage* open(QWidget* context, Services& services, QList<LiveChannel> channels, QString listName,
                           int focusIndex);

    [[nodiscard]] GuideGrid* grid() const { return _grid; }
    [[nodiscard]] const QList<LiveChannel>& channels() const { return _channels; }
    // The band's texts, for tests.
    [[nodiscard]] QString bandTitle() const;
    [[nodiscard]] QString bandState() const;
    [[nodiscard]] QString statusText() const;
    // Listings asked channel by channel where the guide has nothing for a
    // row (null until some row needs them).
    [[nodiscard]] GuideListings* listings() const { return _listings.get(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _guideChanged();
    void _updateBand();
    void _activate(int row, qint64 startMs, qint64 stopMs, const QString& title, bool programme);
    [[nodiscard]] const QString& _keyOf(int row);
    [[nodiscard]] bool _kept(int row, qint64 startMs) const;
    [[nodiscard]] bool _listed(int row);
    void _wantRows(int first, int last);
    void _leave();

    Services& _services;
    QList<LiveChannel> _channels;
    std::shared_ptr<const Guide> _guide;
    // Each row's channel in the guide, found on first sight (empty: none).
    std::vector<QString> _keys;
    std::vector<bool> _keyed;
    std::unique_ptr<GuideListings> _listings;
    int _firstFocus = 0;
    bool _placed = false;

    IconButton* _back;
    QLabel* _status;
    CircularSpinner* _spinner;
    TextButton* _now;
    QLabel* _title;
    QLabel* _state;
    ClampedText* _description;
    GuideGrid* _grid;
};
