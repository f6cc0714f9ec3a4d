#pragma once
// The theme's buttons. All are custom painted, take keyboard focus (Tab shows
// a focus ring; Enter and Space click) and animate their hover highlight.
#include <QAbstractButton>
#include <QColor>

#include <functional>

class CircularSpinner;
class FrameTicker;
class QVariantAnimation;

class BrandButton : public QAbstractButton {
    Q_OBJECT
public:
    using IconPainter = std::function<void(QPainter&, const QRectF&)>;

    void setGlyph(char16_t glyph, const QColor& color = {});
    void setIconPainter(IconPainter painter);
    void setForeground(const QColor& color);
    // A label too long for the width wraps onto more lines instead of being cut.
    void setWordWrap(bool on);
    // Working: disabled, a small turning spinner in place of the icon (the
    // label stays, so it can say what is under way).
    void setWorking(bool working);
    [[nodiscard]] bool isWorking() const { return _working != nullptr; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return _wordWrap; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // The keyboard is here and came by the keyboard: the ring shows.
    [[nodiscard]] bool focusRingShown() const { return _focusRing && hasFocus(); }

protected:
    BrandButton(const QString& text, QSize padding, int textPx, int weight, QWidget* parent);

    // Paints the background for the current hover progress (0..1).
    virtual void paintBackground(QPainter& p, const QRectF& box, qreal hover) = 0;
    void paintContent(QPainter& p, const QRectF& box, const QColor& foreground);
    [[nodiscard]] qreal hover() const { return _hover; }
    [[nodiscard]] QColor foreground() const { return _foreground; }
    void paintFocusRing(QPainter& p, const QRectF& box, qreal radius);

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void _animateHover(bool on);
    [[nodiscard]] bool _hasIcon() const { return _glyph || _iconPainter || _working; }
    [[nodiscard]] QRectF _wrappedText(qreal width) const;

    QSize _padding;
    QColor _foreground;
    char16_t _glyph = 0;
    QColor _glyphColor;
    IconPainter _iconPainter;
    qreal _hover = 0;
    bool _focusRing = false;
    bool _wordWrap = false;
    FrameTicker* _working = nullptr;
    QVariantAnimation* _hoverAnim;
};

// Accent fill, white bold label; can show a spinner instead of its label.
class FilledButton final : public BrandButton {
    Q_OBJECT
public:
    explicit FilledButton(const QString& text, QWidget* parent = nullptr);
    // Busy: disabled, with a white circular indicator in place of the label.
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return _busy; }
    // Another fill than the accent (a theme colour, e.g. Brand::whatsApp).
    void setFill(QRgb fill)
    {
        _fill = fill;
        update();
    }

protected:
    void paintBackground(QPainter& p, const QRectF& box, qreal hover) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool _busy = false;
    QRgb _fill = 0;
    CircularSpinner* _spinner;
};

// The WhatsApp green with the chat mark in white: every link to the seller.
[[nodiscard]] FilledButton* whatsAppButton(const QString& text);

// Transparent with a line-coloured border and white label.
class OutlinedButton final : public BrandButton {
    Q_OBJECT
public:
    explicit OutlinedButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintBackground(QPainter& p, const QRectF& box, qreal hover) override;
};

// Label (and optional icon) only; a soft fill while hovered.
class TextButton final : public BrandButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& text, QWidget* parent = nullptr);
    // Over a picture: a dark backing keeps the label readable on bright frames.
    void setScrim(bool on)
    {
        _scrim = on;
        update();
    }

protected:
    void paintBackground(QPainter& p, const QRectF& box, qreal hover) override;

private:
    bool _scrim = false;
};

// A round icon-only button (toggles, close buttons); set a tooltip.
class IconButton final : public BrandButton {
    Q_OBJECT
public:
    explicit IconButton(char16_t glyph, int diameter = 40, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {_diameter, _diameter}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBackground(QPainter& p, const QRectF& box, qreal hover) override;

private:
    int _diameter;
};
