/*
 * Reads rating text as a finite number, keeping NaN out of sorts.
 */
#include "core/list_order.h"

#include <cmath>

double ratingValue(QStringView text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}
