#pragma once
// What the pages of one title share: the dimmed backdrop filling the page, a
// column that scrolls over it, the back button at the top left, Esc to
// close, and the guard against the double click that opened the page (its
// second press would otherwise press the button under the pointer).
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRgb>
#include <QWidget>

class Backdrop;
class BrandButton;
class ImageCache;
class NetImage;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QScrollArea;

class DetailPage : public QWidget {
    Q_OBJECT
public:
    ~DetailPage() override;

    [[nodiscard]] Backdrop* backdrop() const { return _backdrop; }
    [[nodiscard]] BrandButton* backButton() const { return _back; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }

    // A label of plain text: server text is text, never markup.
    [[nodiscard]] static QLabel* textLabel(qreal px, int weight, QRgb color);

protected:
    DetailPage(ImageCache* images, QWidget* parent);

    // The scrolling content; the page keeps it transparent over the backdrop.
    void setContent(QWidget* content);
    // The poster at the left of `row`, decoded at twice its width, and a
    // column beside it that starts with the title; returns the column.
    QVBoxLayout* posterAndTitle(QHBoxLayout* row, NetImage* poster, QSize posterSize, QLabel* title, int textWidth);
    // The page's buttons in a row that wraps, keyboard-reachable and guarded.
    void addButtons(QVBoxLayout* column, const QList<BrandButton*>& buttons, int textWidth);
    // Buttons a stray second press of the opening double click must not press.
    void guardDoubleClick(QWidget* widget);
    // Whether the page is the top of its stack (a second press of Enter while
    // the player goes up is the same request, not a new one).
    [[nodiscard]] bool onTop() const;
    void closePage();

    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Backdrop* _backdrop;
    QScrollArea* _scroll;
    BrandButton* _back;
    QElapsedTimer _shown;
    QPointer<QObject> _swallowRelease;
};
