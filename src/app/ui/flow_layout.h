/*
 * Declares a wrapping layout whose height depends on the width it is given, so measuring and
 * placing share one routine.
 */
#pragma once
// Lays items out left to right and wraps them onto new lines (chips, tags).
#include <QLayout>

class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 10, int vSpacing = 10);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(_items.size()); }
    // value() gives null past the end, which is how callers walking a QLayout know to stop.
    [[nodiscard]] QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // A height of 0 is enough here because wrapping depends on the width alone.
    [[nodiscard]] int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Returns the full height, margins included; without apply it moves nothing.
    int _arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _hSpacing;
    int _vSpacing;
};
