/*
 * Renders the stored remaining seconds with a " remaining" suffix.
 */
#include "Queue/SlowSpeedWarning.h"

#include "Queue/DurationText.h"

QString SlowSpeedWarning::formattedRemaining() const {
    return formatEstimate(estimatedRemaining, QStringLiteral(" remaining"));
}
