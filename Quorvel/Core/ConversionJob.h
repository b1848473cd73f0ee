#pragma once

#include "Core/ConversionSettings.h"
#include "Core/DJIClip.h"
#include "Core/FileIdentity.h"
#include "Core/FileStabilityGate.h"
#include "Core/JobStatus.h"
#include "Core/JsonReader.h"
#include "Core/SourceTargetResult.h"
#include "Core/VerificationResult.h"
#include "Core/VerificationStatus.h"
#include "Core/WatchIdentitySnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// A source video as it was when its job was queued: which file (device and
// inode), its size and its modification time, from one lstat. A piece copied
// over in place or a card swapped in the same reader keeps the first but not
// the others.
struct SourceIdentity {
    FileIdentity file;
    FileStabilityGate::Sample sample;

    bool operator==(const SourceIdentity&) const = default;
    static SourceIdentity fromStatus(const struct stat& status);
};

// One queued join: a recording's pieces, its output options and destination,
// its state, the outcome of verifying its output, and the folder bookmarks and
// watch-folder marks it carries. Its stored form is the element of the queue
// file. Jobs are told apart by id only; there is no equality.
//
// A default-made job is a new one: fresh id, created now, pending, unverified.
struct ConversionJob {
    QUuid id = QUuid::createUuid();
    // Last resort base of the output name.
    QString folderName;
    // Rewritten with the resolved path whenever the source bookmark resolves.
    QString sourceFolderPathString;
    // In join order.
    QList<DJIClip> clips;
    ConversionSettings settings;
    // Output folder, output name and extension.
    QString destinationPathString;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    JobStatus status;
    double progress = 0;
    std::optional<QDateTime> startedAt;
    std::optional<QByteArray> sourceBookmarkData;
    std::optional<QByteArray> outputBookmarkData;
    // Present only on jobs that a watch folder admitted.
    std::optional<WatchIdentitySnapshot> watchIdentitySnapshot;
    std::optional<bool> watchAdmissionPending;
    std::optional<bool> watchAdmissionRequiresStart;
    std::optional<QString> watchAdmissionError;
    // Run time only: a start timecode the user typed for this job.
    std::optional<QString> timecodeStringOverride;
    // The start timecode the join stamped into the output.
    std::optional<QString> appliedTimecode;
    VerificationStatus verificationStatus;
    // An older verification record, carried unchanged.
    std::optional<VerificationResult> verificationResult;
    std::optional<SourceTargetResult> sourceTargetResult;
    double verificationProgress = 0;
    // Run time only.
    bool isDeepVerifying = false;
    // Run time only: the joined file is being moved into place.
    bool isFinishing = false;
    // Run time only: each source video's identity by path, taken when the job
    // was added in this run. A job read from the queue file has none.
    QHash<QString, SourceIdentity> sourceIdentities;
    // Outputs the queue published for this job.
    QStringList actualOutputPathStrings;

    // Records the identity (lstat: links are not followed) of every clip's
    // video, and its size on a clip that has none recorded; a file that
    // cannot be examined gets none and is never reported.
    void captureSourceIdentities();
    // Records one video's identity as it was read elsewhere (a scan's lstat).
    void recordSourceIdentity(const QString& videoPath, const SourceIdentity& identity);
    // Every clip's video has an identity recorded.
    bool identifiesEverySource() const;
    // The file name of the first recorded source that is gone, is now a
    // different file, or has another size or modification time; a source
    // that merely cannot be examined passes. A job without identities (one
    // restored from the queue file) compares each piece's size with the size
    // recorded when it was scanned, where one was. Reads the file system.
    std::optional<QString> firstChangedSource() const;

    QList<QUrl> actualOutputURLs() const;
    void setActualOutputURLs(const QList<QUrl>& urls);

    // The folder to open, or nothing when its bookmark no longer resolves.
    // A stale bookmark is renewed; the source path follows the resolved one.
    std::optional<QUrl> resolvedSourceFolderURL();
    std::optional<QUrl> resolvedOutputFolderURL();

    // The planned name when it carries the container's extension, else the
    // typed output name (or the folder name) with that extension.
    QString outputFileName() const;
    // Seconds.
    double totalDuration() const;
    // Frames the joined output should have; nothing when any piece lacks a
    // usable frame rate.
    std::optional<qint64> expectedFrameCount() const;

    QJsonObject toJson() const;
    static Decoded<ConversionJob> fromJson(const QJsonObject& object);
};
