#pragma once
// Small display pieces the screens share: the progress strip, section titles,
// the empty state, and the colour parser of profile colours.
#include <QColor>
#include <QWidget>

#include <functional>
#include <utility>

class QGridLayout;
class QLabel;
class QScrollArea;
class TextButton;

// "#2f7bff", "2F7BFF", "80FF0000": optional '#', six digits are made opaque;
// anything that is not hexadecimal gives cyan.
[[nodiscard]] QColor hexColor(const QString& text);

// Colour between a and b at t (0..1), alpha included.
[[nodiscard]] QColor mixColor(const QColor& a, const QColor& b, qreal t);

// The text on at most two lines of width in font, broken at a word where it
// can be, the second line cut with an ellipsis; the second is empty when one
// line holds it all.
[[nodiscard]] std::pair<QString, QString> twoLines(const QString& text, const QFont& font, qreal width);
// Where the keyboard is, on rows and boxes that are not cards: a ring as
// plain as a card's outline, inside box, at opacity (0..1).
void paintKeyboardRing(QPainter& p, const QRectF& box, qreal radius, qreal opacity);

// A scroll area of the theme: vertical only, no frame, the content as wide as
// the view, and no Tab stop of its own (it shows no focus; it still follows
// the focused widget).
void setUpVerticalScroll(QScrollArea* scroll);

// A header grid whose tools sit beside the title (row 0, column 1) or, in a
// narrow window, under it (row 1, column 0). Nothing moves when they are
// where asked already.
void placeHeaderTools(QGridLayout* header, QWidget* tools, bool below);
[[nodiscard]] bool headerToolsBelow(const QGridLayout* header);

class ProgressStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 4;

    explicit ProgressStrip(qreal value = 0, QWidget* parent = nullptr);
    void setValue(qreal value);
    [[nodiscard]] qreal value() const { return _value; }
    [[nodiscard]] QSize sizeHint() const override { return {120, thickness}; }

    // The value is clamped to 0..1; bar is the strip's 4-pixel-high box.
    static void paint(QPainter& painter, const QRectF& bar, qreal value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _value;
};

class SectionTitle final : public QWidget {
    Q_OBJECT
public:
    // With an action text, a text button at the end sends actionTriggered.
    explicit SectionTitle(const QString& title, const QString& actionText = {}, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] TextButton* action() const { return _action; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    [[nodiscard]] QRectF _titleBox() const;

    QString _title;
    TextButton* _action = nullptr;
};

class EmptyState final : public QWidget {
    Q_OBJECT
public:
    EmptyState(char16_t icon, const QString& message, QWidget* parent = nullptr);
    void setContent(char16_t icon, const QString& message);
    [[nodiscard]] QString message() const { return _message; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char16_t _icon;
    QString _message;
};
