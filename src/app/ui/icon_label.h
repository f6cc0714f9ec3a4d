#pragma once
// A fixed-size view of one icon glyph (or a painted icon) in a colour.
#include <QColor>
#include <QWidget>

#include <functional>

class IconLabel final : public QWidget {
    Q_OBJECT
public:
    IconLabel(char16_t glyph, const QColor& color, int size, QWidget* parent = nullptr);
    IconLabel(std::function<void(QPainter&, const QRectF&)> painter, int size, QWidget* parent = nullptr);

    void setGlyph(char16_t glyph);
    void setColor(const QColor& color);
    [[nodiscard]] QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char16_t _glyph = 0;
    QColor _color;
    int _size;
    std::function<void(QPainter&, const QRectF&)> _painter;
};
