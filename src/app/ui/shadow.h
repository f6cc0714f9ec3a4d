#pragma once
// Soft drop shadows painted under rounded boxes (cards, dialogs, snack bars);
// cheaper and crisper than a graphics effect over a whole widget tree.
#include <QtGlobal>

class QColor;
class QPainter;
class QPointF;
class QRectF;

// Paints the shadow of a rounded rectangle: blur is the spread in logical
// pixels, offset moves it (usually down). The result is cached per size.
void paintShadow(QPainter& painter, const QRectF& box, qreal radius, qreal blur, const QColor& color,
                 const QPointF& offset);
