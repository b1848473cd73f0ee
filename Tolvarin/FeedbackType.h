#pragma once

#include <QList>
#include <QString>

#include <optional>

// The kind of a feedback report. The raw value is what is sent; the label and
// the symbol name are what the form shows.
enum class FeedbackType { bug, feature, question };

namespace FeedbackTypes {

// bug, feature, question: the order of the form's type picker.
QList<FeedbackType> allCases();
QString rawValue(FeedbackType type);
QString label(FeedbackType type);
QString systemImage(FeedbackType type);
// Exactly the three raw values, compared case-sensitively.
std::optional<FeedbackType> fromRawValue(const QString& text);

} // namespace FeedbackTypes
