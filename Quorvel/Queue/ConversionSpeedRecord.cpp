/*
 * Converts a speed-history record to and from JSON. toJson writes the date through JsonForm and
 * the container as its text form. fromJson reads all five fields through a JsonReader and returns
 * the reader's error if it is not ok. It then checks the date's form and the container name,
 * failing with a JsonDecodeError for either.
 */
#include "Queue/ConversionSpeedRecord.h"

#include <QRegularExpression>

namespace {

// Whole-second internet date-time only: a fraction or any other form makes
// the record (and with it the whole history) unreadable.
std::optional<QDateTime> wholeSecondDate(const QString& text) {
    // The pattern requires seconds and a Z or ±hh:mm offset, with nothing after them. Only a
    // matching text is handed to JsonForm::parseDate, whose result is returned as it is.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    return JsonForm::parseDate(text);
}

} // namespace

QJsonObject ConversionSpeedRecord::toJson() const {
    return QJsonObject{
        {QStringLiteral("date"), JsonForm::dateText(date)},
        {QStringLiteral("bytesProcessed"), bytesProcessed},
        {QStringLiteral("durationSeconds"), durationSeconds},
        {QStringLiteral("speedMultiplier"), speedMultiplier},
        {QStringLiteral("outputFormat"), ConversionSettings::containerText(outputFormat)},
    };
}

Decoded<ConversionSpeedRecord> ConversionSpeedRecord::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    ConversionSpeedRecord record;
    const QString dateText = reader.string(QStringLiteral("date"));
    record.bytesProcessed = reader.int64(QStringLiteral("bytesProcessed"));
    record.durationSeconds = reader.number(QStringLiteral("durationSeconds"));
    record.speedMultiplier = reader.number(QStringLiteral("speedMultiplier"));
    const QString format = reader.string(QStringLiteral("outputFormat"));
    // The reader's state is checked once, after all five reads; the date and format texts are
    // validated only after that.
    if (!reader.ok()) {
        return reader.error();
    }
    const auto date = wholeSecondDate(dateText);
    if (!date) {
        return JsonDecodeError{
            QStringLiteral("Expected a whole-second ISO 8601 date for key \"date\"")};
    }
    record.date = *date;
    // A format name that containerFromText does not know fails the whole record instead of
    // defaulting to mp4.
    const auto container = ConversionSettings::containerFromText(format);
    if (!container) {
        return JsonDecodeError{
            QStringLiteral("Unknown output format \"%1\" for key \"outputFormat\"").arg(format)};
    }
    record.outputFormat = *container;
    return record;
}
