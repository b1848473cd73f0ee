#pragma once

#include <QString>

#include <optional>

// What the queue found when "queue.json" could not be read at launch. The
// unreadable file is never deleted or moved; while writes are not allowed
// the queue leaves it exactly as it was for the whole run.
struct QueueRecoveryState {
    QString originalPath;                 // the queue file as found, left in place
    std::optional<QString> preservedPath; // "queue-recovery-<UUID>.json"; none when the copy failed
    QString reason;                       // why it could not be read (and why the copy failed)
    bool writesAllowed = false;           // true exactly when the copy succeeded

    bool operator==(const QueueRecoveryState&) const = default;
};
