#pragma once

#include <QString>

#include <optional>

// What an estimate of a job's duration rests on. The raw value is the text
// the queue panel shows beside the estimate.
enum class EstimateConfidence {
    high,   // at least three recent records of the job's output format
    medium, // fewer recent ones, but some history
    low,    // no history at all
};

QString rawValue(EstimateConfidence confidence);
// The case whose raw value is exactly the text; none for any other text.
std::optional<EstimateConfidence> estimateConfidenceFromRawValue(const QString& text);
