/*
 * Reads name-only folder listings and keeps membership confirmation and file-generation checks in
 * step with them. refreshMembership lets concurrent callers share one listing, held as a shared
 * MembershipRead with a future. Each listing runs under a time-out with a budget token. Its
 * snapshot is applied only when the lifecycle, the request id and the event generation are
 * unchanged. applyMembershipSnapshot forgets confirmations whose buckets changed or vanished and
 * invalidates the approvals and review records of the affected groups. The remaining helpers
 * compare a path's current sample and file identifier with recorded generations.
 */
#include "Watch/WatchFolderCoordinator.h"

#include "Watch/WatchDiscoverTimeout.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

using namespace WatchCoordinatorMemory;

// One name-only listing in flight; passes that ask meanwhile await the same one.
struct WatchFolderCoordinator::MembershipRead {
    // The budget token doubles as the request id.
    QUuid id;
    // The event generation when the read began, compared once it ends.
    int events = 0;
    QFuture<std::optional<MembershipSnapshot>> result;
};

namespace {

// The outer optional is empty after a time-out, and the inner one when the reader fails; both
// yield a null snapshot. One result is always added and the promise finished, so every waiting
// caller resumes.
QCoro::Task<>
runMembershipRead(std::shared_ptr<QPromise<std::optional<MembershipSnapshot>>> promise,
                  QString root, double seconds, std::function<QCoro::Task<>(double)> sleep,
                  std::function<QCoro::Task<std::optional<QStringList>>(QString)> reader,
                  std::shared_ptr<WatchDiscoveryBudget> budget, QUuid token) {
    std::function<QCoro::Task<std::optional<QStringList>>()> operation = [reader, root] {
        return reader(root);
    };
    // The token returns when the listing really ends, also after a time-out.
    std::function<void()> completed = [budget, token] {
        budget->release(token);
    };
    auto race = withDiscoverTimeout<std::optional<QStringList>>(seconds, std::move(sleep),
                                                                std::move(completed), operation);
    const std::optional<std::optional<QStringList>> listed = co_await std::move(race);
    std::optional<MembershipSnapshot> snapshot;
    if (listed && *listed) {
        snapshot = buildSnapshot(root, **listed);
    }
    promise->addResult(snapshot);
    promise->finish();
}

} // namespace

QCoro::Task<std::optional<MembershipSnapshot>>
WatchFolderCoordinator::refreshMembership(QString root) {
    if (m_disabled) {
        co_return std::nullopt;
    }
    const QPointer<WatchFolderCoordinator> self(this);
    const int lifecycle = m_lifecycleGeneration;
    // A read already in flight is joined instead of starting another.
    std::shared_ptr<MembershipRead> read = m_membershipTask;
    if (!read) {
        const auto token = m_discoveryBudget->acquire();
        // Without a token, a null snapshot is applied, which drops every membership confirmation.
        if (!token) {
            applyMembershipSnapshot(std::nullopt);
            setStatus(Status::discoveryStalled());
            co_return std::nullopt;
        }
        auto promise = std::make_shared<QPromise<std::optional<MembershipSnapshot>>>();
        promise->start();
        read = std::make_shared<MembershipRead>();
        read->id = *token;
        read->events = m_eventGeneration;
        read->result = promise->future();
        m_membershipTask = read;
        m_membershipRequestID = *token;
        // The result reaches callers only through the promise's future.
        runMembershipRead(promise, root, m_settings.discoverTimeout,
                          m_services.membershipTimeoutSleep, m_services.membershipReader,
                          m_discoveryBudget, *token);
    }
    QFuture<std::optional<MembershipSnapshot>> future = read->result;
    co_await future;
    // A read superseded by a reset, a newer request or disabling returns nothing and applies
    // nothing.
    if (!self || m_lifecycleGeneration != lifecycle || m_membershipRequestID != read->id ||
        m_disabled) {
        co_return std::nullopt;
    }
    // The first caller to finish clears the shared read, so the next call starts a new listing.
    if (m_membershipTask && m_membershipTask->id == read->id) {
        m_membershipTask.reset();
    }
    // Events during the read may make the listing stale, so it is not applied.
    if (m_eventGeneration != read->events) {
        co_return std::nullopt;
    }
    const std::optional<MembershipSnapshot> snapshot = future.result();
    if (!snapshot) {
        applyMembershipSnapshot(std::nullopt);
        setStatus(Status::discoveryStalled());
        co_return std::nullopt;
    }
    applyMembershipSnapshot(snapshot);
    co_return snapshot;
}

// A null snapshot counts every confirmed key as changed; a bucket going from {a, b} to {a, b, c}
// also counts.
void WatchFolderCoordinator::applyMembershipSnapshot(const std::optional<MembershipSnapshot>& s) {
    QSet<MembershipKey> changed;
    for (auto it = m_membershipGenerations.cbegin(); it != m_membershipGenerations.cend(); ++it) {
        if (!s || s->buckets.value(it.key()) != it.value()) {
            changed.insert(it.key());
        }
    }
    if (changed.isEmpty()) {
        return;
    }
    const auto isChanged = [&changed](const RecordGroup& group) {
        const auto key = membershipKey(group);
        return key && changed.contains(*key);
    };
    for (const RecordGroup& group : std::as_const(m_lastGroups)) {
        if (!isChanged(group)) {
            continue;
        }
        m_groupLastChanged.remove(groupKey(group.clips));
        for (const DJIClip& clip : group.clips) {
            const QString path = clipPath(clip);
            for (auto a = m_approvedGenerations.cbegin(); a != m_approvedGenerations.cend(); ++a) {
                if (a.value().contains(path)) {
                    m_invalidatedApprovals.insert(a.key());
                }
            }
        }
    }
    QList<ReviewRecord> kept;
    for (const ReviewRecord& record : std::as_const(m_reviewRecords)) {
        // Records with no clips are dropped as well as those of changed groups.
        if (!record.group.clips.isEmpty() && !isChanged(record.group)) {
            kept.append(record);
        }
    }
    if (kept.size() != m_reviewRecords.size()) {
        setReviewRecords(std::move(kept));
    }
    for (const MembershipKey& key : changed) {
        m_membershipGenerations.remove(key);
    }
}

std::optional<WatchFileGeneration>
WatchFolderCoordinator::currentGeneration(const QString& path) const {
    const auto sample = m_services.sample(path);
    if (!sample) {
        return std::nullopt;
    }
    return WatchFileGeneration{*sample, m_services.fileIdentifier(path)};
}

bool WatchFolderCoordinator::isGenerationCurrent(const QString& path,
                                                 const WatchFileGeneration& generation) const {
    const auto now = currentGeneration(path);
    return now && *now == generation;
}

bool WatchFolderCoordinator::isRecordStillValid(const ReviewRecord& record) const {
    for (auto it = record.generations.cbegin(); it != record.generations.cend(); ++it) {
        if (!isGenerationCurrent(it.key(), it.value())) {
            return false;
        }
    }
    return true;
}

// A clip is current only when it has a recorded generation that still matches the disk, and its
// latest resampled value equals the recorded sample.
bool WatchFolderCoordinator::isClipCurrent(const DJIClip& clip) const {
    const QString path = clipPath(clip);
    const auto recorded = m_metadataGenerations.constFind(path);
    if (recorded == m_metadataGenerations.constEnd()) {
        return false;
    }
    const auto now = currentGeneration(path);
    if (!now || *now != *recorded) {
        return false;
    }
    const auto history = m_sampleHistory.constFind(path);
    return history != m_sampleHistory.constEnd() && !history->isEmpty() &&
           history->last() == recorded->sample;
}

bool WatchFolderCoordinator::isGroupCurrent(const QList<DJIClip>& clips) const {
    return std::all_of(clips.cbegin(), clips.cend(),
                       [this](const DJIClip& clip) { return isClipCurrent(clip); });
}

bool WatchFolderCoordinator::isClipOutOfDate(const DJIClip& clip) const {
    const QString path = clipPath(clip);
    if (m_metadataGenerations.contains(path)) {
        return false;
    }
    return FileStabilityGate::isStable(m_sampleHistory.value(path), m_settings.requiredStablePolls);
}

bool WatchFolderCoordinator::hasUnknownMembership(const QList<RecordGroup>& groups) const {
    for (const RecordGroup& group : groups) {
        const auto key = membershipKey(group);
        if (key && !m_membershipGenerations.contains(*key)) {
            return true;
        }
    }
    return false;
}

// Counts only jobs of this watch entry that are still flagged as awaiting admission and are still
// pending.
bool WatchFolderCoordinator::isPendingAdmission(const ConversionJob& job) const {
    return job.watchIdentitySnapshot && job.watchIdentitySnapshot->watchEntryID == m_watchEntryID &&
           job.watchAdmissionPending.value_or(false) &&
           job.status.type() == JobStatus::Type::pending;
}
