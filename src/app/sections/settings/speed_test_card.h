#pragma once
// Measures the line's speed on request and says whether it is enough for
// HD; the last result stays until the screen goes. Also the way to report a
// problem with the service.
#include <QWidget>

#include <optional>
#include <qcoro/qcorofwd.h>

class FilledButton;
class OutlinedButton;
class QLabel;
struct Services;

class SpeedTestCard final : public QWidget {
    Q_OBJECT
public:
    explicit SpeedTestCard(Services& services, QWidget* parent = nullptr);

    [[nodiscard]] bool measuring() const { return _measuring; }
    // Mbps; below 0 when the measurement failed; none before the first.
    [[nodiscard]] std::optional<double> result() const { return _result; }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString explanation() const;
    [[nodiscard]] FilledButton* measureButton() const { return _measure; }
    [[nodiscard]] OutlinedButton* reportButton() const { return _report; }

private:
    QCoro::Task<void> _medir();
    void _redraw();

    Services& _services;
    bool _measuring = false;
    std::optional<double> _result;
    QLabel* _headline;
    QLabel* _explanation;
    FilledButton* _measure;
    OutlinedButton* _report;
};
