#pragma once

#include "Core/DJIFilenameParser.h"
#include "Core/DateComponents.h"
#include "Core/JsonReader.h"
#include "Core/MediaTime.h"
#include "Core/SegmentStreamInfo.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One camera file of a recording, with its paired companions and the facts
// read from it. Discovery makes clips; a queued job stores its recording's
// clips in the queue file.
struct DJIClip {
    QUuid id;
    QString videoFilePath;
    std::optional<QString> srtFilePath;
    std::optional<QString> lrfFilePath;
    // The DJI piece index or the GoPro chapter number.
    qint64 index = 0;
    std::optional<QString> variantSuffix;
    std::optional<DateComponents> filenameTimestamp;
    QString stem;
    DJIFilenameParser::CameraFamily family = DJIFilenameParser::CameraFamily::dji;
    std::optional<qint64> recordingNumber;
    std::optional<QDateTime> creationDate;
    std::optional<QString> cameraModel;
    qint64 durationValue = 0;
    qint32 durationTimescale = 0;
    std::optional<StreamParameterGuard::SegmentStreamInfo> streamInfo;

    MediaTime duration() const { return MediaTime{durationValue, durationTimescale}; }

    // The video file's size in bytes as the scan read it (lstat), kept with
    // the clip so that views and estimates answer from memory, and so that a
    // restored job can tell a piece that changed since it was scanned.
    std::optional<qint64> recordedFileSize;

    // The recorded size; for a clip without one (made before sizes were
    // recorded) the file's size now, 0 when it cannot be read (gone,
    // unmounted, no permission). Never fails.
    qint64 fileSize() const;

    QJsonObject toJson() const;
    static Decoded<DJIClip> fromJson(const QJsonObject& object);

    bool operator==(const DJIClip&) const = default;
};

size_t qHash(const DJIClip& clip, size_t seed = 0) noexcept;
