/*
 * Runs a speed measurement at a click and shows its verdict. Everything on view derives from two
 * members: _measuring, set while a measurement is under way, and _result, empty until the first
 * one ends. _medir() changes them and calls _redraw() after each change, which rewrites the texts
 * and the button.
 */
#include "sections/settings/speed_test_card.h"

#include "core/fallas.h"
#include "frame/services.h"
#include "pages/report/report_flow.h"
#include "sections/settings/settings_card.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {
constexpr int resultPx = 22;
constexpr int failedPx = 18;
} // namespace

SpeedTestCard::SpeedTestCard(Services& services, QWidget* parent)
    : QWidget(parent), _services(services), _headline(brandLabel(QString(), QFont(), Brand::text)),
      _explanation(settings::mutedText(QString())), _measure(new FilledButton(QString())),
      _report(new OutlinedButton(QStringLiteral("Reportar un problema")))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _headline->setObjectName(QStringLiteral("speedHeadline"));
    _headline->setContentsMargins(0, 0, 0, 4);
    column->addWidget(_headline);
    _explanation->setObjectName(QStringLiteral("speedExplanation"));
    column->addWidget(_explanation);
    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _measure->setObjectName(QStringLiteral("measureButton"));
    _measure->setGlyph(Icon::speed);
    _report->setObjectName(QStringLiteral("reportButton"));
    _report->setGlyph(Icon::flag);
    buttons->addWidget(_measure);
    buttons->addWidget(_report);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(_measure, &QAbstractButton::clicked, this, [this] { _medir(); });
    connect(_report, &QAbstractButton::clicked, this, [this] { showReportDialog(this, _services); });
    _redraw();
}

QString SpeedTestCard::headline() const
{
    if (!_result)
        return {};
    const SpeedVerdict verdict = Fallas::veredicto(*_result);
    // A negative result stands for a failed measurement, so the title appears alone, without a
    // speed in front of it.
    if (*_result < 0)
        return verdict.title;
    return QStringLiteral("%1 · %2").arg(Fallas::mbps(*_result), verdict.title);
}

QString SpeedTestCard::explanation() const
{
    if (!_result)
        return QStringLiteral("Mide tu internet para saber si te alcanza para ver en HD.");
    return Fallas::veredicto(*_result).text;
}

void SpeedTestCard::_redraw()
{
    // Before the first result the headline is hidden rather than left blank, so it takes up no
    // height above the explanation.
    _headline->setVisible(_result.has_value());
    if (_result) {
        const bool failed = *_result < 0;
        _headline->setFont(brandFont(failed ? failedPx : resultPx, failed ? QFont::Bold : QFont::ExtraBold));
        _headline->setText(headline());
    }
    _explanation->setText(explanation());
    _measure->setText(_measuring ? QStringLiteral("Midiendo…")
                                 : (_result ? QStringLiteral("Medir otra vez") : QStringLiteral("Medir mi internet")));
    _measure->setWorking(_measuring);
}

QCoro::Task<void> SpeedTestCard::_medir()
{
    if (_measuring)
        co_return;
    // Only the flag changes here: _result keeps its old value, so the previous verdict stays
    // readable while a new measurement runs.
    _measuring = true;
    _redraw();
    // Guards the wait: if the card is destroyed before the speed arrives, the pointer is null and
    // the coroutine ends without touching members.
    QPointer self(this);
    const double speed = co_await _services.fallas.medirVelocidad();
    if (!self)
        co_return;
    // Both members are updated before the redraw, so the new headline and the "measure again" text
    // appear together.
    _result = speed;
    _measuring = false;
    _redraw();
}
