#pragma once
// The application's one top-level window, holding the start-up router.
#include <QWidget>

struct Services;

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize openingSize{1360, 820};
    static constexpr QSize smallestSize{1024, 640};

    explicit MainWindow(QWidget* parent = nullptr);
    // With the router as its content.
    explicit MainWindow(Services& services, QWidget* parent = nullptr);

    // Normal state, opening size, centred on the screen under the pointer,
    // minimum size, title; then shows it with the keyboard focus.
    void prepare();
    // Takes ownership; the view fills the window.
    void setContent(QWidget* view);
    [[nodiscard]] QWidget* content() const { return _content; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* _content = nullptr;
};
