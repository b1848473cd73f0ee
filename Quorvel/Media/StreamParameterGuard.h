#pragma once

#include "Core/Result.h"
#include "Core/SegmentStreamInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Probing a piece's streams with ffprobe and refusing joins whose pieces differ
// in a parameter that a stream copy cannot reconcile. Stateless; every call
// stands alone and any thread may make it.
namespace StreamParameterGuard {

struct GuardError {
    enum class Kind { noVideoStream, probeFailed, malformedProbeOutput, incompatible };
    Kind kind = Kind::probeFailed;
    QString detail;

    static GuardError noVideoStream(QString fileName) { return {Kind::noVideoStream, fileName}; }
    static GuardError probeFailed(QString what) { return {Kind::probeFailed, what}; }
    static GuardError malformedProbeOutput(QString what) {
        return {Kind::malformedProbeOutput, what};
    }
    static GuardError incompatible(QString reason) { return {Kind::incompatible, reason}; }

    QString message() const;
    bool operator==(const GuardError&) const = default;
};

// ffprobe's arguments for one file: every stream and the container's format
// section (duration, tags such as creation_time and timecode) as JSON, so one
// run serves both the stream facts and a file's metadata.
QStringList probeArguments(const QString& filePath);

// Runs ffprobe on the file and blocks the calling thread until it ends (no
// time-out): run it off the GUI thread. A stop ends the tool (see ToolRun).
Result<SegmentStreamInfo, GuardError> probe(const QString& filePath, std::stop_token stop = {});

// Probes every file, several side by side; the facts in the files' order, or
// the error of the first file (in that order) whose probe failed.
Result<QList<SegmentStreamInfo>, GuardError> probeEach(const QStringList& filePaths);

// One blocking ffprobe run: its standard output, or probeFailed when there is
// no ffprobe, it cannot start ("the system's text") or it exits non-zero
// ("exit code N for <fileName>"). Standard error goes to the null device.
Result<QByteArray, GuardError> runFFprobe(const QStringList& arguments, const QString& fileName,
                                          std::stop_token stop = {});

// Reads ffprobe's JSON output (from probeArguments) into the stream facts;
// keys it does not know, such as the format's duration, are ignored. The
// file name is used only in messages.
Result<SegmentStreamInfo, GuardError> streamInfoFromJson(const QByteArray& json,
                                                         const QString& fileName);

// The same from the output already read as an object.
Result<SegmentStreamInfo, GuardError> streamInfoFromObject(const QJsonObject& root,
                                                           const QString& fileName);

// ffprobe's JSON output as an object, or malformedProbeOutput naming the file
// and what is wrong with it.
Result<QJsonObject, GuardError> probeOutputObject(const QByteArray& json, const QString& fileName);

// The first parameter in which an entry differs from the first entry, as the
// text shown to the user; nothing when all agree.
std::optional<QString> firstMismatch(const QList<SegmentStreamInfo>& infos);

// Probes every file (probeEach), then refuses the join when they differ. The
// log callback may be called from the calling thread.
Result<Done, GuardError> checkCompatibility(const QStringList& filePaths,
                                            const std::function<void(const QString&)>& log);
// The refusal of checkCompatibility on facts already probed, with its log lines.
Result<Done, GuardError> checkProbed(const QList<SegmentStreamInfo>& infos,
                                     const std::function<void(const QString&)>& log);

} // namespace StreamParameterGuard
