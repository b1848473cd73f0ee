/*
 * label and tint read the same inputs in the same order, the enabled flag first and then the
 * status kind, so a pill's text and colour agree. A watching status with a count of one or more
 * reads as settling. For example, a count of 3 gives "SETTLING 3" in amber, while a count of 0
 * gives "WATCHING" in green.
 */
#include "Views/Models/WatchStatusPill.h"

namespace WatchStatusPill {

using Kind = WatchFolderCoordinator::Status::Kind;

QString label(const WatchFolderCoordinator::Status& status, bool enabled) {
    if (!enabled) {
        return QStringLiteral("OFF");
    }
    switch (status.kind) {
    case Kind::queued:
        // The queued count is shown as given, including zero.
        return QStringLiteral("QUEUED ") + QString::number(status.count);
    case Kind::watching:
        return status.count < 1 ? QStringLiteral("WATCHING")
                                : QStringLiteral("SETTLING ") + QString::number(status.count);
    case Kind::idle:
        return QStringLiteral("WAITING");
    case Kind::outputUnavailable:
        return QStringLiteral("OUTPUT UNAVAILABLE");
    case Kind::historyUnavailable:
        return QStringLiteral("HISTORY UNAVAILABLE");
    case Kind::discoveryStalled:
        return QStringLiteral("DISCOVERY STALLED");
    }
    // Values outside the enum fall back to the idle wording, and tint below falls back to the idle
    // colour.
    return QStringLiteral("WAITING");
}

Palette::Role tint(const WatchFolderCoordinator::Status& status, bool enabled) {
    if (!enabled) {
        return Palette::Role::textTertiary;
    }
    switch (status.kind) {
    case Kind::queued:
        return Palette::Role::accent;
    case Kind::watching:
        return status.count < 1 ? Palette::Role::green : Palette::Role::amber;
    case Kind::idle:
        return Palette::Role::textTertiary;
    case Kind::outputUnavailable:
    case Kind::historyUnavailable:
    case Kind::discoveryStalled:
        return Palette::Role::amber;
    }
    return Palette::Role::textTertiary;
}

} // namespace WatchStatusPill
