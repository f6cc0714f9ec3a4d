#pragma once
// The wide brand logo, drawn from its vector asset at any width (aspect kept).
#include <QWidget>

class QPainter;

class BrandLogo final : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(qreal width, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    // Height over width of the artwork.
    [[nodiscard]] static qreal aspect();
    [[nodiscard]] static QSizeF sizeFor(qreal width) { return {width, width * aspect()}; }
    static void paint(QPainter& painter, const QRectF& box);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _width;
};
