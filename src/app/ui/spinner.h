#pragma once
// Indeterminate progress indicators: a circular one (a growing and shrinking
// arc) and a linear one (two bars sweeping across a track). Every indicator
// reads one process-wide animation clock, so two of them shown one over the
// other during a cross-fade move in step.
#include <QAbstractAnimation>
#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

// Milliseconds since the first indicator of the process started.
[[nodiscard]] qint64 animationClockMs();

// Calls back on every animation frame while running.
class FrameTicker final : public QAbstractAnimation {
public:
    explicit FrameTicker(std::function<void()> onFrame, QObject* parent = nullptr);
    [[nodiscard]] int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { _onFrame(); }

private:
    std::function<void()> _onFrame;
};

void paintCircularProgress(QPainter& painter, const QRectF& box, qreal stroke, const QColor& color, qint64 ms);
void paintLinearProgress(QPainter& painter, const QRectF& box, qreal radius, const QColor& track, const QColor& bar,
                         qint64 ms);

class CircularSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit CircularSpinner(int diameter = 36, qreal stroke = 4, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    [[nodiscard]] QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int _diameter;
    qreal _stroke;
    QColor _color;
    FrameTicker* _ticker;
};

class LinearSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit LinearSpinner(QWidget* parent = nullptr);
    void setColors(const QColor& track, const QColor& bar);
    void setRadius(qreal radius);
    [[nodiscard]] QSize sizeHint() const override { return {220, 4}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor _track;
    QColor _bar;
    qreal _radius = 2;
    FrameTicker* _ticker;
};
