#pragma once
// Plain text wrapped over at most a number of lines, the last one cut with an
// ellipsis when the text goes on. The widget and the painting function share
// one layout, so a painted tile and a label clamp alike.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

// Lays the text out in `width` and draws at most maxLines lines from `topLeft`;
// returns the height used (0 for an empty text).
qreal paintClampedText(QPainter& painter, const QPointF& topLeft, qreal width, const QString& text, const QFont& font,
                       const QColor& color, int maxLines);
// The height the same text takes, without drawing.
[[nodiscard]] qreal clampedTextHeight(qreal width, const QString& text, const QFont& font, int maxLines);

class ClampedText final : public QWidget {
    Q_OBJECT
public:
    ClampedText(const QFont& font, const QColor& color, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] int maxLines() const { return _maxLines; }
    // Whether the text needed more lines than it is given.
    [[nodiscard]] bool cut() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont _font;
    QColor _color;
    int _maxLines;
    QString _text;
};
