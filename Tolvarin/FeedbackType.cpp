/*
 * Maps each report kind to its wire value, its label and its symbol name, and maps wire values
 * back to kinds. Each switch handles question by breaking out and returning after the switch. So a
 * value outside the enum also gets the question strings.
 */
#include "FeedbackType.h"

namespace FeedbackTypes {

QList<FeedbackType> allCases() {
    // This order sets both the picker's segment order and the search order of fromRawValue.
    return {FeedbackType::bug, FeedbackType::feature, FeedbackType::question};
}

QString rawValue(FeedbackType type) {
    switch (type) {
    case FeedbackType::bug:
        return QStringLiteral("bug");
    case FeedbackType::feature:
        return QStringLiteral("feature");
    case FeedbackType::question:
        break;
    }
    return QStringLiteral("question");
}

QString label(FeedbackType type) {
    switch (type) {
    case FeedbackType::bug:
        return QStringLiteral("Bug");
    case FeedbackType::feature:
        return QStringLiteral("Feature request");
    case FeedbackType::question:
        break;
    }
    return QStringLiteral("Question");
}

QString systemImage(FeedbackType type) {
    switch (type) {
    case FeedbackType::bug:
        return QStringLiteral("ant");
    case FeedbackType::feature:
        return QStringLiteral("lightbulb");
    case FeedbackType::question:
        break;
    }
    return QStringLiteral("questionmark.circle");
}

// Compares against each kind's raw value in turn. Text such as "Bug" or "" matches none and gives
// nothing.
std::optional<FeedbackType> fromRawValue(const QString& text) {
    for (FeedbackType type : allCases()) {
        if (rawValue(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace FeedbackTypes
