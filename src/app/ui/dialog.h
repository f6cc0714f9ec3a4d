#pragma once
// A modal dialog drawn inside the window: a scrim over everything and a
// rounded panel box in the middle. Put the content in body(); open() shows it
// and done() closes it, emitting finished(result) and deleting the dialog.
// Await it with qCoro(dialog, &Dialog::finished).
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

class Dialog : public QWidget {
    Q_OBJECT
public:
    enum Result { Rejected = 0, Accepted = 1 };

    // anchor: any widget of the window the dialog covers.
    explicit Dialog(QWidget* anchor);
    ~Dialog() override;

    [[nodiscard]] QVBoxLayout* body() const { return _body; }
    // A click on the scrim closes the dialog (Rejected) unless turned off.
    void setDismissOnScrim(bool on) { _dismissOnScrim = on; }
    // Escape closes the dialog (Rejected) unless turned off.
    void setDismissOnEscape(bool on) { _dismissOnEscape = on; }
    void setBoxWidth(int width);
    // A box of this height (within the window) whatever its content asks;
    // the content's stretch fills it. 0: as tall as the content.
    void setBoxHeight(int height);
    // A diagonal gradient behind the content instead of the panel colour.
    void setBoxGradient(const QColor& from, const QColor& to);

    void open();
    void done(int result);
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }

signals:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();
    [[nodiscard]] QList<QWidget*> _focusChain() const;

    QWidget* _box;
    QScrollArea* _scroll;
    QWidget* _content;
    QVBoxLayout* _body;
    QVariantAnimation* _anim;
    qreal _shown = 0;
    int _boxWidth = 460;
    int _boxHeight = 0;
    bool _dismissOnScrim = true;
    bool _dismissOnEscape = true;
    bool _closing = false;
    QPointer<QWidget> _previousFocus;
};
