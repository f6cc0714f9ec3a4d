#pragma once
// The base of the shell's sections. The shell makes a section on its first
// visit and keeps it, with its state, while others show; it calls entered()
// when the section becomes the current one (the first visit included) and
// left() when another takes its place. Sections start and stop their own work
// there (a preview, a refresh) and never ask who else is current.
//
// A redraw that only matters on screen goes through refreshWhenInView(): it
// runs refresh() now when the section is in view (current, with no page over
// it), otherwise once, the next time it is.
#include <QWidget>

enum class FavouriteKind;
struct Services;

class Section : public QWidget {
    Q_OBJECT
public:
    explicit Section(QWidget* parent = nullptr);

    void entered();
    void left();
    // From construction on, until the shell says otherwise: a section is made
    // for the visit that shows it (and, in tests, on its own).
    [[nodiscard]] bool isCurrent() const { return _current; }
    [[nodiscard]] bool inView() const { return _current && isVisible(); }

protected:
    virtual void onEntered() {}
    virtual void onLeft() {}
    virtual void refresh() {}
    void refreshWhenInView();
    // Refreshes (through refreshWhenInView) on every change a list of titles
    // shows: the catalogue's content, the profile's favourites of `kind`, its
    // progress, a pulled library, another profile.
    void followTitles(const Services& services, FavouriteKind kind);

    void showEvent(QShowEvent* event) override;

private:
    void _refreshIfStale();

    bool _current = true;
    bool _stale = false;
};
