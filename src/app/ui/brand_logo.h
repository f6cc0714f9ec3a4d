#pragma once
// The wide brand logo, drawn from its vector asset at any width (aspect kept),
// and the app's icon.
#include <QWidget>

class QIcon;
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
    // The app's icon for its windows and the taskbar, at the sizes the
    // executable's icon carries.
    [[nodiscard]] static QIcon windowIcon();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _width;
};
