#pragma once
// The category column of the live TV screen and of the movies and series
// browser: a 250-pixel panel with one rounded row per entry (label on up to
// two lines, count at the right when it is 0 or more). Rows are painted, not
// built, and only those in view. Clicking a row or activating it from the
// keyboard reports its id; the owner decides the selection and sets it back.
#include <QAbstractScrollArea>
#include <QString>

#include <functional>
#include <vector>

class HoverTracker;
class QVariantAnimation;

struct CategoryEntry {
    QString id;
    QString label;
    int count = -1; // below 0: no number
};

class CategoryList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int columnWidth = 250;

    explicit CategoryList(QWidget* parent = nullptr);
    ~CategoryList() override;

    void setEntries(std::vector<CategoryEntry> entries);
    void setSelected(const QString& id);
    void setOnSelect(std::function<void(const QString& id)> onSelect);

    [[nodiscard]] const std::vector<CategoryEntry>& entries() const { return _entries; }
    [[nodiscard]] QString selected() const { return _selected; }
    [[nodiscard]] QRect rowRect(int index) const; // viewport coordinates
    [[nodiscard]] int rowAt(const QPoint& pos) const;
    [[nodiscard]] HoverTracker& tracker() const { return *_tracker; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;

private:
    struct Row {
        qreal top = 0, height = 0;
        QString line1[2], line2[2]; // medium and bold forms
    };
    void _layout();
    void _select(int index);
    void _setCurrent(int index);
    [[nodiscard]] int _indexOf(const QString& id) const;
    [[nodiscard]] qreal _selection(int index) const;

    std::vector<CategoryEntry> _entries;
    std::vector<Row> _rows;
    qreal _contentHeight = 0;
    QString _selected;
    int _selectedIndex = -1;
    int _previousIndex = -1;
    qreal _selectionProgress = 1;
    std::function<void(const QString&)> _onSelect;
    HoverTracker* _tracker;
    QVariantAnimation* _selectionAnim;
};
