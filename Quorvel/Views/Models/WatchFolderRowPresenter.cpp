/*
 * Builds the text of a watched folder's row from values the caller has already resolved. The
 * folder name comes from the resolved root or the stored path. The output well is chosen from the
 * stored output path, the bookmark and the resolved destination. The review line comes from a
 * count, and the trouble message from the coordinator's status kind. Empty strings mean there is
 * nothing to show.
 */
#include "Views/Models/WatchFolderRowPresenter.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString lastComponent(const QString& path) {
    // Cleaning first drops a trailing separator, so "/a/Card/" yields "Card" instead of an empty
    // name.
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    // A path without a last component, such as "/", is shown whole.
    return name.isEmpty() ? clean : name;
}

} // namespace

QString WatchFolderRowPresenter::displayName(const WatchFolderEntry& entry,
                                             const std::optional<QString>& resolvedRoot) {
    return lastComponent(resolvedRoot ? *resolvedRoot : entry.rootPath);
}

WatchFolderRowPresenter::OutputWell WatchFolderRowPresenter::outputWell(
    const WatchFolderEntry& entry,
    const std::optional<WatchFolderEntry::OutputDestination>& destination) {
    // A stored path wins over everything else. With no bookmark, output goes next to the source. A
    // bookmark counts only once its destination has resolved.
    if (entry.outputPath) {
        return {*entry.outputPath, {}};
    }
    if (!entry.outputBookmark) {
        return {{}, QStringLiteral("Output: next to source")};
    }
    if (destination && destination->kind == WatchFolderEntry::OutputDestination::Kind::resolved) {
        return {destination->folder, {}};
    }
    return {{}, QStringLiteral("Output unavailable")};
}

QString WatchFolderRowPresenter::reviewLine(qsizetype recordCount) {
    // Zero or a negative count gives an empty line.
    if (recordCount <= 0) {
        return {};
    }
    return QString::number(recordCount) + QStringLiteral(" recording(s) need history review");
}

QString WatchFolderRowPresenter::troubleMessage(const WatchFolderCoordinator::Status& status) {
    using Kind = WatchFolderCoordinator::Status::Kind;
    switch (status.kind) {
    case Kind::historyUnavailable:
        return QStringLiteral("Processing history could not be read or saved. Automatic additions "
                              "are paused. Check access to app storage; any jobs already added "
                              "remain in the queue.");
    case Kind::discoveryStalled:
        return QStringLiteral("Discovery stalled. Retrying when capacity returns; relaunch "
                              "Quorvel if it remains stalled.");
    case Kind::outputUnavailable:
        return QStringLiteral("Output unavailable. Restore access to the folder or choose an "
                              "output folder to resume.");
    // These states carry no trouble message.
    case Kind::watching:
    case Kind::queued:
    case Kind::idle:
        return {};
    }
    // Reached only for a value outside the enum.
    return {};
}
