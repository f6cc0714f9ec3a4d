#pragma once
// The category column of the live TV screen and of the movies and series
// browser: a 250-pixel panel with one rounded row per entry (label on up to
// two lines, count at the right when it is 0 or more). Rows are painted, not
// built, and only those in view. Clicking a row or activating it from the
// keyboard reports its id; the owner decides the selection and sets it back.
#include "ui/virtual_list.h"

#include <QString>
#include <QStringList>

#include <vector>

class QVariantAnimation;

struct CategoryEntry {
    QString id;
    QString label;
    int count = -1; // below 0: no number
};

class CategoryList final : public VirtualList {
    Q_OBJECT
public:
    static constexpr int columnWidth = 250;
    // The least it gives way to in a narrow window.
    static constexpr int narrowWidth = 190;

    explicit CategoryList(QWidget* parent = nullptr);
    ~CategoryList() override;

    void setEntries(std::vector<CategoryEntry> entries);
    void setSelected(const QString& id);
    // Lays the rows out again for another width (columnWidth by default).
    void setColumnWidth(int width);

    [[nodiscard]] const std::vector<CategoryEntry>& entries() const { return _entries; }
    [[nodiscard]] QString selected() const { return _selected; }
    [[nodiscard]] int count() const override { return int(_entries.size()); }
    [[nodiscard]] QRect itemRect(int index) const override; // viewport coordinates
    [[nodiscard]] int itemAt(const QPoint& pos) const override;
    [[nodiscard]] QSize sizeHint() const override;
    // The lines the row's label is painted on, in its look now (chosen or not).
    [[nodiscard]] QStringList shownLines(int index) const;

signals:
    // A row was clicked or activated from the keyboard.
    void chosen(const QString& id);

protected:
    [[nodiscard]] std::pair<int, int> itemsBetween(qreal top, qreal bottom) const override;
    [[nodiscard]] qreal contentHeight() const override { return _contentHeight; }
    [[nodiscard]] int keepInViewMargin() const override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;

private:
    struct Row {
        qreal top = 0, height = 0;
        QString line1[2], line2[2]; // medium and bold forms
    };
    void _layout();
    [[nodiscard]] int _indexOf(const QString& id) const;
    [[nodiscard]] qreal _selection(int index) const;

    std::vector<CategoryEntry> _entries;
    std::vector<Row> _rows;
    int _width = columnWidth;
    qreal _contentHeight = 0;
    QString _selected;
    int _selectedIndex = -1;
    int _previousIndex = -1;
    qreal _selectionProgress = 1;
    QVariantAnimation* _selectionAnim;
};
