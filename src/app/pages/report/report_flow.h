#pragma once
// The problem report a user sends: the reason (asked unless already known),
// the line's speed measured while the report goes to the panel, then the
// verdict and a WhatsApp message to the seller with everything written.
#include <QString>

#include <qcoro/qcorofwd.h>

class QWidget;
struct Services;

// `context`: the screen that starts the flow; once it is gone no further
// dialog shows (the report is still sent). `motivo` a reason key, or "" to
// ask. Completes when the flow ends.
QCoro::Task<void> showReportDialog(QWidget* context, Services& services, QString contenido = {},
                                   QString contenidoTipo = {}, QString motivo = {});
