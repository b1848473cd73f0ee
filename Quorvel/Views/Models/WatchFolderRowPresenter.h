#pragma once

#include "Watch/WatchFolderCoordinator.h"
#include "Watch/WatchFolderEntry.h"

#include <QString>

#include <optional>

// What a watched folder's row shows, from the entry, its status and the
// number of its waiting review records. Whatever needs the disk (resolving
// bookmarks) is done by the caller away from painting and handed in; until it
// answers, the name is the stored path's last component, as for a bookmark
// that does not resolve.
struct WatchFolderRowPresenter {
    struct OutputWell {
        QString path;        // empty when the placeholder shows
        QString placeholder; // shown while `path` is empty
        bool operator==(const OutputWell&) const = default;
    };

    // `resolvedRoot`: the root bookmark's folder, absent when it does not
    // resolve (or has not been resolved yet).
    static QString displayName(const WatchFolderEntry& entry,
                               const std::optional<QString>& resolvedRoot);
    // `destination`: the entry's resolved output destination; only consulted
    // when the entry stores a bookmark and no path.
    static OutputWell
    outputWell(const WatchFolderEntry& entry,
               const std::optional<WatchFolderEntry::OutputDestination>& destination);
    // Empty when no records wait.
    static QString reviewLine(qsizetype recordCount);
    // Empty for the untroubled states.
    static QString troubleMessage(const WatchFolderCoordinator::Status& status);
    static double opacity(bool enabled) { return enabled ? 1.0 : 0.6; }
};
