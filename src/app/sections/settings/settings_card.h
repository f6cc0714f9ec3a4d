#pragma once
// The settings screen's frames: a card (icon and title over its contents, at
// most 900 px wide) and a label/value row inside one.
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace settings {

class Card final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 900;

    Card(char16_t icon, const QString& title, QWidget* parent = nullptr);
    // Where the contents go, left-aligned, 14 px under the header.
    [[nodiscard]] QVBoxLayout* contents() const { return _contents; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* _contents;
};

// The label (muted) in a 180 px column, then the value (semi-bold).
class Row final : public QWidget {
    Q_OBJECT
public:
    Row(const QString& label, const QString& value = {}, QWidget* parent = nullptr);
    void setValue(const QString& value);
    [[nodiscard]] QString value() const;

private:
    QLabel* _value;
};

// A muted paragraph that wraps.
[[nodiscard]] QLabel* mutedText(const QString& text);

} // namespace settings
