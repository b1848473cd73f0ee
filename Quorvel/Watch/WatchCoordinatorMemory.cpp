/*
 * Pure helpers behind a coordinator's view of its folder. They key recordings by their clips'
 * paths and bucket a name-only listing by camera family, variant and recording number. They also
 * keep bounded per-file sample histories and pick the status a refresh pass ends with. groupKey is
 * also the lookup key observeGroup uses for last-change times, and relativePath strips root forms
 * such as those buildSnapshot collects.
 */
#include "Watch/WatchCoordinatorMemory.h"

#include "Core/DJIFilenameParser.h"

#include <QDir>
#include <QFileInfo>

namespace WatchCoordinatorMemory {

QString clipPath(const DJIClip& clip) {
    // Discovery reports absolute, clean paths; they key every per-file map as they stand.
    return clip.videoFilePath;
}

QString groupKey(const QList<DJIClip>& clips) {
    QString key;
    for (const DJIClip& clip : clips) {
        const QString path = clipPath(clip);
        // Length-prefixing keeps the key unambiguous: clips "a" and "bc" give "1:a2:bc", unlike a
        // single clip "a2:bc" giving "5:a2:bc". The length counts UTF-8 bytes, not QChars; no
        // clips gives an empty key.
        key += QString::number(path.toUtf8().size()) + u':' + path;
    }
    return key;
}

QStringList groupKeys(const QList<RecordGroup>& groups) {
    QStringList keys;
    keys.reserve(groups.size());
    for (const RecordGroup& group : groups) {
        keys.append(groupKey(group.clips));
    }
    return keys;
}

std::optional<MembershipKey> membershipKey(const RecordGroup& group) {
    if (group.clips.isEmpty()) {
        return std::nullopt;
    }
    // Only the first clip is read, and any family other than goPro is keyed as "dji".
    const DJIClip& first = group.clips.first();
    return MembershipKey{
        first.family == DJIFilenameParser::CameraFamily::goPro ? QStringLiteral("goPro")
                                                               : QStringLiteral("dji"),
        first.variantSuffix,
        first.recordingNumber ? std::optional<qint64>(*first.recordingNumber) : std::nullopt};
}

QString relativePath(const QString& path, const QStringList& rootPaths) {
    for (const QString& root : rootPaths) {
        // A trailing slash is forced before matching, so root "/a/b" does not claim "/a/bc/x"; the
        // first matching form wins, so the order of rootPaths matters.
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        if (path.startsWith(prefix)) {
            return path.mid(prefix.size());
        }
    }
    return path;
}

namespace {

QString resolved(const QString& path) {
    // canonicalFilePath is empty when the path cannot be resolved (for instance it no longer
    // exists), so such paths fall back to their cleaned form.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

MembershipSnapshot buildSnapshot(const QString& root, const QStringList& listedFiles) {
    MembershipSnapshot snapshot;
    const QString own = QDir::cleanPath(root);
    const QString resolvedRoot = resolved(root);
    // The cleaned and resolved forms may be equal; both are kept here.
    snapshot.rootPaths = {own, resolvedRoot};
    const QString prefix = resolvedRoot.endsWith(u'/') ? resolvedRoot : resolvedRoot + u'/';
    for (const QString& file : listedFiles) {
        const auto parsed = DJIFilenameParser::parse(file);
        // Names the parser rejects and non-video media such as sidecars are skipped.
        if (!parsed || parsed->mediaKind != DJIFilenameParser::MediaKind::video) {
            continue;
        }
        const MembershipKey key{parsed->family == DJIFilenameParser::CameraFamily::goPro
                                    ? QStringLiteral("goPro")
                                    : QStringLiteral("dji"),
                                parsed->variantSuffix, parsed->recordingNumber};
        const QString resolvedPath = resolved(file);
        const QString relative =
            resolvedPath.startsWith(prefix) ? resolvedPath.mid(prefix.size()) : resolvedPath;
        const QString ownPath = QDir::cleanPath(file);
        // When the listed path ends with the relative name, the part before it is another spelling
        // of the root. For example, "/mnt/cam/DJI_0001.MP4" resolving to relative "DJI_0001.MP4"
        // leaves "/mnt/cam/", trimmed to "mnt/cam" and re-prefixed to "/mnt/cam".
        if (!relative.startsWith(u'/') && ownPath.endsWith(relative)) {
            QString form = ownPath.left(ownPath.size() - relative.size());
            while (form.startsWith(u'/')) {
                form.remove(0, 1);
            }
            while (form.endsWith(u'/')) {
                form.chop(1);
            }
            form.prepend(u'/');
            if (!snapshot.rootPaths.contains(form)) {
                snapshot.rootPaths.append(form);
            }
        }
        // Buckets hold resolved relative names, so one file listed under two root spellings is
        // stored once.
        snapshot.buckets[key].insert(relative);
    }
    return snapshot;
}

void appendSample(QList<FileStabilityGate::Sample>& history, const FileStabilityGate::Sample& s) {
    history.append(s);
    // Trims from the front so the newest 15 remain; with 16 samples, the oldest one is dropped.
    if (history.size() > sampleHistoryCap) {
        history.remove(0, history.size() - sampleHistoryCap);
    }
}

std::optional<WatchFolderReconciler::GroupObservation>
observeGroup(const RecordGroup& group, const SampleHistory& samples,
             const QHash<QString, QDateTime>& groupLastChanged, const QDateTime& now) {
    // Looked up under the same groupKey the last-change map is keyed by; a missing entry passes
    // nullopt.
    const auto changed = groupLastChanged.constFind(groupKey(group.clips));
    return WatchFolderReconciler::observe(
        group, samples,
        changed == groupLastChanged.constEnd() ? std::nullopt : std::optional<QDateTime>(*changed),
        now);
}

bool hasStableSamples(const SampleHistory& samples, qint64 requiredPolls) {
    // A zero or negative poll count never counts as stable.
    if (requiredPolls <= 0) {
        return false;
    }
    for (const auto& history : samples) {
        if (FileStabilityGate::isStable(history, requiredPolls)) {
            return true;
        }
    }
    return false;
}

EndStatusKind endOfPassStatus(const EndOfPass& pass) {
    // The order of the checks sets precedence: stalled discovery beats unavailable output, which
    // beats queued work; settlingCount is never consulted.
    if (pass.pendingRefresh && pass.hasRetryDeadline) {
        return EndStatusKind::discoveryStalled;
    }
    // Two held tokens equal the discovery budget's capacity, so with no discovery of this pass
    // running the folder counts as stalled.
    if (pass.budgetTokensHeld >= 2 && !pass.isDiscovering) {
        return EndStatusKind::discoveryStalled;
    }
    if (pass.outputUnavailable) {
        return EndStatusKind::outputUnavailable;
    }
    if (pass.sessionEnqueuedCount >= 1) {
        return EndStatusKind::queued;
    }
    if (!pass.watching) {
        return EndStatusKind::idle;
    }
    return EndStatusKind::watching;
}

} // namespace WatchCoordinatorMemory
