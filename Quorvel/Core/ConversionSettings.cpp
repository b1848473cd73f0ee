/*
 * Maps a job's output options to and from the JSON object the queue file stores, and turns the
 * container choice into its stored text and its file extension. containerText and
 * containerFromText are inverses over the two values, and containerExtension is derived from the
 * text, so the three cannot disagree. fromJson reads every key through one JsonReader and returns
 * the reader's error instead of partly filled settings.
 */
#include "Core/ConversionSettings.h"

QString ConversionSettings::containerText(OutputContainer container) {
    // Any value but mov writes MP4; with two enum values that covers both.
    return container == OutputContainer::mov ? QStringLiteral("MOV") : QStringLiteral("MP4");
}

QString ConversionSettings::containerExtension(OutputContainer container) {
    // MOV becomes mov and MP4 becomes mp4.
    return containerText(container).toLower();
}

std::optional<ConversionSettings::OutputContainer>
ConversionSettings::containerFromText(const QString& text) {
    // The comparison is case-sensitive: mp4 or Mp4 is refused, so only what containerText writes
    // is accepted.
    if (text == QLatin1String("MP4")) {
        return OutputContainer::mp4;
    }
    if (text == QLatin1String("MOV")) {
        return OutputContainer::mov;
    }
    return std::nullopt;
}

QJsonObject ConversionSettings::toJson() const {
    QJsonObject object{
        {QStringLiteral("outputFilename"), outputFilename},
        {QStringLiteral("useFolderNameAsFilename"), useFolderNameAsFilename},
        {QStringLiteral("outputContainer"), containerText(outputContainer)},
        {QStringLiteral("preserveTimecode"), preserveTimecode},
        {QStringLiteral("fixCreationDate"), fixCreationDate},
        {QStringLiteral("stitchSRT"), stitchSRT},
        {QStringLiteral("reEncodeOnMismatch"), reEncodeOnMismatch},
        {QStringLiteral("deleteOriginalsAfterVerify"), deleteOriginalsAfterVerify},
    };
    JsonForm::insertIfPresent(object, QStringLiteral("outputDirectoryPath"), outputDirectoryPath);
    JsonForm::insertIfPresent(object, QStringLiteral("dateOverride"), dateOverride);
    return object;
}

Decoded<ConversionSettings> ConversionSettings::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    ConversionSettings settings;
    settings.outputDirectoryPath = reader.optionalString(QStringLiteral("outputDirectoryPath"));
    settings.outputFilename = reader.string(QStringLiteral("outputFilename"));
    settings.useFolderNameAsFilename = reader.boolean(QStringLiteral("useFolderNameAsFilename"));
    const QString container = reader.string(QStringLiteral("outputContainer"));
    // The container is checked only while every earlier read, the container's own included, has
    // succeeded, so the unknown-container message is raised only about text that was actually
    // read.
    if (reader.ok()) {
        if (const auto parsed = containerFromText(container)) {
            settings.outputContainer = *parsed;
        } else {
            reader.fail(QStringLiteral("Unknown output container \"%1\"").arg(container));
        }
    }
    settings.preserveTimecode = reader.boolean(QStringLiteral("preserveTimecode"));
    settings.fixCreationDate = reader.boolean(QStringLiteral("fixCreationDate"));
    settings.dateOverride = reader.optionalDate(QStringLiteral("dateOverride"));
    settings.stitchSRT = reader.boolean(QStringLiteral("stitchSRT"));
    settings.reEncodeOnMismatch = reader.boolean(QStringLiteral("reEncodeOnMismatch"));
    settings.deleteOriginalsAfterVerify =
        reader.boolean(QStringLiteral("deleteOriginalsAfterVerify"));
    // Keys after a failure are still read, but none of them is returned; the caller gets the
    // reader's error.
    if (!reader.ok()) {
        return reader.error();
    }
    return settings;
}
