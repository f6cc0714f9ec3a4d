/*
 * Dims whatever lies behind it and shows an icon, a title and a note in one centred column. The
 * constructor builds all of it once, with sizes picked by the compact flag, and nothing here
 * changes the texts later. Painting draws just the dark backdrop; the icon and labels are child
 * widgets that paint themselves on top.
 */
#include "ui/channel_down.h"

#include "ui/brand_theme.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ChannelDownOverlay::ChannelDownOverlay(bool compact, QWidget* parent) : QWidget(parent), _compact(compact)
{
    setObjectName(QStringLiteral("channelDown"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconLabel(Icon::tvOff, Brand::color(Brand::muted), compact ? 40 : 64, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(compact ? 10 : 16);
    _title = centredLabel(QStringLiteral("Canal caído"), compact ? Brand::TextPx::sectionTitle : Brand::TextPx::heading,
                          QFont::ExtraBold, Brand::text, this);
    column->addWidget(_title);
    column->addSpacing(compact ? 4 : 8);
    _note = centredLabel(QStringLiteral("Reconectando solo cada 3 segundos…"),
                         compact ? Brand::TextPx::small : Brand::TextPx::field, QFont::Normal, Brand::muted, this);
    column->addWidget(_note);
    column->addStretch(1);
}

QStringList ChannelDownOverlay::texts() const
{
    return {_title->text(), _note->text()};
}

void ChannelDownOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The full-size form is a plain rectangle and returns before antialiasing is set; the compact
    // form needs smooth edges for its 16-pixel corners.
    if (!_compact) {
        p.fillRect(rect(), Brand::color(Brand::black, 0.6));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::black, 0.6));
    p.drawRoundedRect(rect(), 16, 16);
}
