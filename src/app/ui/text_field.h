#pragma once
// The theme's text input: a panel-filled rounded box whose label rests inside
// it and floats onto the top border when the field has focus or content.
// Typing, selection, the clipboard and the context menu are a QLineEdit's.
#include <QWidget>

class QLineEdit;
class QVariantAnimation;

class TextField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 56;
    static constexpr int labelOverhang = 8; // room above the box for the floated label

    explicit TextField(const QString& label, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] const QString& label() const { return _label; }
    void setHint(const QString& hint);
    // The hint is on screen (drawn by the line edit or, centred and focused,
    // by the field).
    [[nodiscard]] bool hintVisible() const;
    void setLeadingIcon(char16_t glyph);
    // A larger field than the theme's default (text and leading icon, pixels).
    void setSizes(int textPx, int iconPx);
    // Shown at the right end inside the box (an eye toggle, a clear button).
    void setTrailingWidget(QWidget* widget);
    // Masked: characters show as bullets.
    void setMasked(bool masked);
    [[nodiscard]] bool isMasked() const;
    [[nodiscard]] QLineEdit* lineEdit() const { return _edit; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);
    void submitted(); // Enter pressed in the field

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QRectF _box() const;
    [[nodiscard]] qreal _textLeft() const;
    void _sync();
    void _layoutChildren();

    QString _label;
    QString _hint;
    bool _paintHint = false;
    char16_t _icon = 0;
    int _textPx;
    int _iconPx;
    QLineEdit* _edit;
    QWidget* _trailing = nullptr;
    qreal _float = 0; // 0: label rests in the box, 1: label on the border
    qreal _focus = 0;
    bool _hovered = false;
    QVariantAnimation* _floatAnim;
    QVariantAnimation* _focusAnim;
};
