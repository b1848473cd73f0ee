#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// Which creation time and start timecode a join stamps, from the recording's
// resolved start and the job's own choices. A typed timecode wins for the
// timecode; else a GoPro camera's own start timecode when it agrees with the
// resolved start to the second; else the resolved start's time of day.
namespace DateTimecodeStamping {

struct Inputs {
    bool fixCreationDate = false;
    bool preserveTimecode = false;
    std::optional<QString> typedTimecode; // entered for the job; passed on unvalidated
    std::optional<QDateTime> startDate;   // the resolved start of the first clip
    QString provenanceLabel;              // where the start came from, e.g. "SRT first cue"
    // Seconds between the sidecar's and the file name's start, when they disagree.
    std::optional<double> mismatchSeconds;
    bool isGoPro = false;
    std::optional<QString> cameraTimecode; // the start timecode the probe found in the file
    double frameRate = 30.0;               // of the first clip's video, else 30
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

struct Stamp {
    std::optional<QString> creationTime;
    std::optional<QString> timecode;
    QStringList lines; // console lines explaining the decision, in order

    bool operator==(const Stamp&) const = default;
};

Stamp decide(const Inputs& inputs);

} // namespace DateTimecodeStamping
