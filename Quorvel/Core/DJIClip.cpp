/*
 * Gives a clip its size in bytes, its stored form in the queue file and a hash. fileSize answers
 * from the size the scan recorded and falls back to the file system only when none was recorded.
 * toJson always writes six required keys, and fromJson reads the same key names back through one
 * JsonReader, failing as a whole if any read fails. qHash folds in each field that the defaulted
 * equality compares, so clips that compare equal hash equal.
 */
#include "Core/DJIClip.h"

#include "Core/HashOptional.h"

#include <QFile>

#include <sys/stat.h>

qint64 DJIClip::fileSize() const {
    if (recordedFileSize) {
        return *recordedFileSize;
    }
    // Follows a symbolic link: the bytes that count are those the tools will read.
    struct stat status {};
    // Any stat failure gives 0, so a caller cannot tell an unreadable file from an empty one.
    if (::stat(QFile::encodeName(videoFilePath).constData(), &status) != 0) {
        return 0;
    }
    return qint64(status.st_size);
}

QJsonObject DJIClip::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), JsonForm::uuidText(id)},
        {QStringLiteral("videoFilePath"), videoFilePath},
        {QStringLiteral("index"), index},
        {QStringLiteral("stem"), stem},
        {QStringLiteral("durationValue"), durationValue},
        {QStringLiteral("durationTimescale"), durationTimescale},
    };
    JsonForm::insertIfPresent(object, QStringLiteral("srtFilePath"), srtFilePath);
    JsonForm::insertIfPresent(object, QStringLiteral("lrfFilePath"), lrfFilePath);
    JsonForm::insertIfPresent(object, QStringLiteral("variantSuffix"), variantSuffix);
    JsonForm::insertIfPresent(object, QStringLiteral("filenameTimestamp"), filenameTimestamp);
    // The family key is written only for GoPro clips; a DJI clip omits it and reads back as the
    // default dji.
    if (family == DJIFilenameParser::CameraFamily::goPro) {
        object.insert(QStringLiteral("family"), DJIFilenameParser::cameraFamilyText(family));
    }
    JsonForm::insertIfPresent(object, QStringLiteral("recordingNumber"), recordingNumber);
    // Stored under fileSizeBytes, the key fromJson reads back into recordedFileSize.
    JsonForm::insertIfPresent(object, QStringLiteral("fileSizeBytes"), recordedFileSize);
    JsonForm::insertIfPresent(object, QStringLiteral("creationDate"), creationDate);
    JsonForm::insertIfPresent(object, QStringLiteral("cameraModel"), cameraModel);
    JsonForm::insertIfPresent(object, QStringLiteral("streamInfo"), streamInfo);
    return object;
}

Decoded<DJIClip> DJIClip::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    DJIClip clip;
    // The six keys toJson always writes are read with the non-optional readers; the rest are read
    // as optional.
    clip.id = reader.uuid(QStringLiteral("id"));
    clip.videoFilePath = reader.string(QStringLiteral("videoFilePath"));
    clip.index = reader.int64(QStringLiteral("index"));
    clip.stem = reader.string(QStringLiteral("stem"));
    clip.durationValue = reader.int64(QStringLiteral("durationValue"));
    // Read as 32-bit to fit its qint32 field.
    clip.durationTimescale = reader.int32(QStringLiteral("durationTimescale"));

    clip.srtFilePath = reader.optionalString(QStringLiteral("srtFilePath"));
    clip.lrfFilePath = reader.optionalString(QStringLiteral("lrfFilePath"));
    clip.variantSuffix = reader.optionalString(QStringLiteral("variantSuffix"));
    clip.filenameTimestamp =
        reader.optionalRecord<DateComponents>(QStringLiteral("filenameTimestamp"));
    clip.creationDate = reader.optionalDate(QStringLiteral("creationDate"));
    clip.cameraModel = reader.optionalString(QStringLiteral("cameraModel"));
    clip.streamInfo = reader.optionalRecord<StreamParameterGuard::SegmentStreamInfo>(
        QStringLiteral("streamInfo"));
    // Anything but exactly "goPro" is a DJI clip; only a non-text value fails.
    if (const auto family = reader.optionalString(QStringLiteral("family"))) {
        clip.family = DJIFilenameParser::cameraFamilyFromStoredText(*family);
    }
    clip.recordingNumber = reader.optionalInt64(QStringLiteral("recordingNumber"));
    clip.recordedFileSize = reader.optionalInt64(QStringLiteral("fileSizeBytes"));
    // Checked once after every key, so any failed read discards the whole clip.
    if (!reader.ok()) {
        return reader.error();
    }
    return clip;
}

// Optional members go through qHashOptional, the rest through qHashMulti, each combined into the
// running seed in turn.
size_t qHash(const DJIClip& clip, size_t seed) noexcept {
    seed = qHashMulti(seed, clip.id, clip.videoFilePath);
    seed = qHashOptional(clip.srtFilePath, seed);
    seed = qHashOptional(clip.lrfFilePath, seed);
    seed = qHashMulti(seed, clip.index);
    seed = qHashOptional(clip.variantSuffix, seed);
    seed = qHashOptional(clip.filenameTimestamp, seed);
    seed = qHashMulti(seed, clip.stem, clip.family);
    seed = qHashOptional(clip.recordingNumber, seed);
    seed = qHashOptional(clip.recordedFileSize, seed);
    seed = qHashOptional(clip.creationDate, seed);
    seed = qHashOptional(clip.cameraModel, seed);
    seed = qHashMulti(seed, clip.durationValue, clip.durationTimescale);
    return qHashOptional(clip.streamInfo, seed);
}
