#pragma once

#include "Views/Models/Palette.h"

#include <QList>
#include <QString>

#include <optional>

class QueueManager;
struct QueueRecoveryState;
struct SlowSpeedWarning;

// What the queue footer shows, worked out from the queue's counts alone so
// that every text, colour and segment can be checked without a window.
namespace FooterPresenter {

// The queue's numbers the footer reads, taken at one moment.
struct Counts {
    int total = 0;
    int pending = 0;
    int completed = 0;
    int failed = 0;
    int stopped = 0;
    // Completed jobs by how their verification stands.
    int verificationPassed = 0;
    int verificationOutstanding = 0;
    int verificationFailed = 0;
    // Some job is pending, preparing or active.
    bool workRemains = false;
    bool processing = false;
    // The first preparing or active job's progress, when there is one.
    std::optional<double> activeProgress;

    static Counts of(const QueueManager& queue);
    bool operator==(const Counts&) const = default;
};

// Jobs present, none left to do and no run in progress.
bool isQueueFinished(const Counts& counts);

enum class Weight { regular, semibold, bold };

// One run of the summary line; no role means the line's base colour.
struct TextRun {
    QString text;
    std::optional<Palette::Role> role;
    Weight weight = Weight::regular;
    bool operator==(const TextRun&) const = default;
};

// "Queue empty"; "2 of 4 joined · 0 failed" while work remains; "✓ 3 of 3
// joined, 0 failed" in green when all went well; otherwise "2 of 5 joined ·
// 2 stopped · 1 failed", red when anything failed (the join or its
// verification), else amber.
QList<TextRun> summary(const Counts& counts);
QString plainText(const QList<TextRun>& runs);

struct Segment {
    double fraction = 0;
    Palette::Role role = Palette::Role::accent;
    bool operator==(const Segment&) const = default;
};
// Passed green, outstanding verifications accent, failures red, stopped
// amber, then the running job's progress in accent; empty counts are left out.
QList<Segment> outcomeSegments(const Counts& counts);

// "· ~12 min left"; nothing without an estimate.
std::optional<QString> etaText(const std::optional<double>& secondsLeft);

// "Network storage latency • ~1 min remaining".
QString slowSpeedText(const SlowSpeedWarning& warning);

struct StartStop {
    bool isStop = false;
    QString title;
    bool enabled = false;
    bool operator==(const StartStop&) const = default;
};
StartStop startStop(const Counts& counts);

// The notice shown for the rest of the run when "queue.json" could not be read.
struct RecoveryNotice {
    Palette::Role role = Palette::Role::amber;
    QString message;
    // The whole reason, as the queue gave it.
    QString messageToolTip;
    // The copy when it was made, else the unreadable file left in place.
    QString retainedPath;
    QString revealToolTip;
    bool operator==(const RecoveryNotice&) const = default;
};
RecoveryNotice recoveryNotice(const QueueRecoveryState& state,
                              const std::optional<QString>& persistenceError);

inline const QString revealTitle = QStringLiteral("Show in File Manager");

} // namespace FooterPresenter
