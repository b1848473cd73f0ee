/*
 * Maps each confidence level to its display text, and back again by comparing the text with each
 * level's text in turn.
 */
#include "Queue/EstimateConfidence.h"

QString rawValue(EstimateConfidence confidence) {
    switch (confidence) {
    case EstimateConfidence::high:
        return QStringLiteral("Based on recent conversions");
    case EstimateConfidence::medium:
        return QStringLiteral("Based on historical average");
    case EstimateConfidence::low:
        return QStringLiteral("Using default estimate");
    }
    // Reached only for a value outside the three named cases.
    return {};
}

std::optional<EstimateConfidence> estimateConfidenceFromRawValue(const QString& text) {
    for (EstimateConfidence c :
         {EstimateConfidence::high, EstimateConfidence::medium, EstimateConfidence::low}) {
        if (rawValue(c) == text) {
            return c;
        }
    }
    return std::nullopt;
}
