#pragma once
// A row of joined segments, exactly one of them chosen (accent, with a
// check). One Tab stop: Left and Right move the choice, a click chooses.
// chosen() is emitted for the user's choices only; setCurrent() is silent,
// so the owner can show what its model says.
#include <QList>
#include <QString>
#include <QWidget>

class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString value;
        QString label;
    };

    explicit SegmentedControl(QList<Segment> segments, QWidget* parent = nullptr);

    void setCurrent(const QString& value);
    [[nodiscard]] QString current() const;
    [[nodiscard]] int currentIndex() const { return _current; }
    [[nodiscard]] QRect segmentRect(int index) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void _choose(int index);
    [[nodiscard]] int _segmentWidth(int index) const;
    [[nodiscard]] int _at(const QPoint& pos) const;

    QList<Segment> _segments;
    int _current = 0;
    int _hovered = -1;
};
