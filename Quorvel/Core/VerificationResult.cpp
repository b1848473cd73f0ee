/*
 * Converts an older verification record to and from JSON, with the mode stored as "Quick" or
 * "Full". Reading is strict: a missing or unparsable URL or an unknown mode fails the whole
 * decode.
 */
#include "Core/VerificationResult.h"

QString VerificationResult::modeText(VerificationMode mode) {
    // Any mode other than full writes "Quick".
    return mode == VerificationMode::full ? QStringLiteral("Full") : QStringLiteral("Quick");
}

std::optional<VerificationResult::VerificationMode>
VerificationResult::modeFromText(const QString& text) {
    if (text == QLatin1String("Quick")) {
        return VerificationMode::quick;
    }
    if (text == QLatin1String("Full")) {
        return VerificationMode::full;
    }
    return std::nullopt;
}

// The URL is written fully encoded and read back with strict parsing; the four optional fields are
// written only when present.
QJsonObject VerificationResult::toJson() const {
    QJsonObject object{
        {QStringLiteral("fileURL"), fileURL.toString(QUrl::FullyEncoded)},
        {QStringLiteral("passed"), passed},
        {QStringLiteral("mode"), modeText(mode)},
        {QStringLiteral("duration"), JsonForm::storableNumber(duration)},
        {QStringLiteral("containerValid"), containerValid},
        {QStringLiteral("verifiedAt"), JsonForm::dateText(verifiedAt)},
    };
    JsonForm::insertIfPresent(object, QStringLiteral("framesDecoded"), framesDecoded);
    JsonForm::insertIfPresent(object, QStringLiteral("totalFrames"), totalFrames);
    JsonForm::insertIfPresent(object, QStringLiteral("decodingSpeed"), decodingSpeed);
    JsonForm::insertIfPresent(object, QStringLiteral("errorMessage"), errorMessage);
    return object;
}

Decoded<VerificationResult> VerificationResult::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    VerificationResult result;
    const QString urlText = reader.string(QStringLiteral("fileURL"));
    // The URL is parsed only if the reader is still ok, so this check adds no failure on top of an
    // earlier one. Both an empty text and one that strict parsing rejects fail.
    if (reader.ok()) {
        result.fileURL = QUrl(urlText, QUrl::StrictMode);
        if (urlText.isEmpty() || !result.fileURL.isValid()) {
            reader.fail(QStringLiteral("Expected a URL for key \"fileURL\""));
        }
    }
    result.passed = reader.boolean(QStringLiteral("passed"));
    const QString modeString = reader.string(QStringLiteral("mode"));
    // The mode text is matched case-sensitively, so "quick" fails with "Unknown verification
    // mode".
    if (reader.ok()) {
        if (const auto mode = modeFromText(modeString)) {
            result.mode = *mode;
        } else {
            reader.fail(QStringLiteral("Unknown verification mode \"%1\"").arg(modeString));
        }
    }
    result.duration = reader.number(QStringLiteral("duration"));
    // Absent optional keys read as nothing rather than failing.
    result.framesDecoded = reader.optionalInt64(QStringLiteral("framesDecoded"));
    result.totalFrames = reader.optionalInt64(QStringLiteral("totalFrames"));
    result.decodingSpeed = reader.optionalString(QStringLiteral("decodingSpeed"));
    result.containerValid = reader.boolean(QStringLiteral("containerValid"));
    result.errorMessage = reader.optionalString(QStringLiteral("errorMessage"));
    result.verifiedAt = reader.date(QStringLiteral("verifiedAt"));
    // The result is returned only when every field read, parse and mode check succeeded.
    if (!reader.ok()) {
        return reader.error();
    }
    return result;
}
