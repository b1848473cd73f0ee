#pragma once

#include "Queue/EstimateConfidence.h"

#include <QtGlobal>

// The time a job is expected to take, worked out from the speed history
// before the job starts.
struct ConversionEstimate {
    qint64 totalBytes = 0;             // sum of the pieces' file sizes
    double totalDurationSeconds = 0.0; // media seconds of all pieces
    int clipCount = 0;
    double estimatedSeconds = 0.0; // totalDurationSeconds / speedMultiplier
    double speedMultiplier = 0.0;  // media seconds per wall-clock second, always > 0
    EstimateConfidence confidence = EstimateConfidence::low;

    bool operator==(const ConversionEstimate&) const = default;
};
