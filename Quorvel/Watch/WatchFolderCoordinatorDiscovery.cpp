/*
 * Runs one refresh pass over a watched folder as a coroutine. refresh first reads folder
 * membership. It then either resamples the last discovered groups, or claims a budget token and
 * runs a timed discovery, reads membership again, and confirms only groups whose members and
 * metadata held still across both reads. Both paths continue in secondHalf, which hands the groups
 * to settleAndAdmit and may run a nested rediscovery. The pass stops early when the lifecycle
 * generation changes, file events arrive, or the coordinator is disabled or destroyed, and most
 * later exits go through finishRefresh.
 */
#include "Watch/WatchFolderCoordinator.h"

#include "Watch/WatchDiscoverTimeout.h"

#include <QDir>

#include <cmath>

using namespace WatchCoordinatorMemory;

namespace {

// A failed discovery is retried no sooner than one poll interval, and never
// sooner than 0.1 s.
QDateTime retryAfter(const QDateTime& now, double pollInterval) {
    // The wait is capped at one day; for example, a poll interval of 2.5 gives now plus 2500 ms,
    // and 0.02 gives 100 ms.
    const double seconds = std::isnan(pollInterval) ? 0.1 : std::max(pollInterval, 0.1);
    return now.addMSecs(qint64(std::llround(std::min(seconds, 86400.0) * 1000.0)));
}

} // namespace

// Passes from an older lifecycle do nothing. A discovery pass clears the discovering flag only
// while its token is still the active one, so a newer discovery is not cleared; a resampling pass
// drops only the claim it made.
void WatchFolderCoordinator::finishRefresh(const QString& root, const PassState& pass) {
    if (pass.generation != m_lifecycleGeneration) {
        return;
    }
    if (pass.rediscover && m_activeDiscovery == pass.discoveryToken) {
        m_activeDiscovery.reset();
        m_isDiscovering = false;
    } else if (pass.resamplingClaim) {
        m_isResampling = false;
    }
    requestRefresh(root, pass.generation);
}

Generations WatchFolderCoordinator::captureGenerations(
    const QList<RecordGroup>& groups,
    const QHash<QString, std::optional<WatchFileGeneration>>& known) const {
    Generations generations;
    for (const RecordGroup& group : groups) {
        for (const DJIClip& clip : group.clips) {
            const QString path = clipPath(clip);
            const auto now = currentGeneration(path);
            if (!now) {
                continue;
            }
            const auto before = known.constFind(path);
            if (before != known.constEnd() && (!*before || **before != *now)) {
                continue;
            }
            generations.insert(path, *now);
        }
    }
    return generations;
}

QCoro::Task<> WatchFolderCoordinator::refresh(QString root, bool rediscover) {
    // Detects the coordinator being destroyed while the coroutine is suspended.
    const QPointer<WatchFolderCoordinator> self(this);
    // 1. Prologue.
    if (m_disabled || !ensureHistoryAvailable()) {
        co_return;
    }
    if (m_currentRoot && *m_currentRoot != root) {
        resetRuntimeState();
    }
    m_currentRoot = root;
    revalidateApprovals();
    // Marks a refresh as still owed until a discovery actually starts and clears it.
    if (rediscover) {
        m_pendingRefresh = true;
    }
    PassState pass;
    pass.root = root;
    pass.rediscover = rediscover;
    pass.generation = m_lifecycleGeneration;
    auto firstRead = refreshMembership(root);
    const std::optional<MembershipSnapshot> before = co_await std::move(firstRead);
    // 2. After the first membership read.
    if (!self || !before || pass.generation != m_lifecycleGeneration || m_disabled) {
        co_return;
    }
    // Remembers the event generation so later steps can tell whether file events arrived during an
    // await.
    pass.eventMark = m_eventGeneration;
    if (!rediscover) {
        // Only one resampling pass runs at a time; another one returns without doing anything.
        if (m_isResampling) {
            co_return;
        }
        m_isResampling = true;
        pass.resamplingClaim = true;
        refreshStatus();
        auto rest = secondHalf(root, pass, m_lastGroups);
        co_await std::move(rest);
        co_return;
    }
    // 3. Starting a discovery.
    if (m_isDiscovering || (m_retryDeadline && m_services.now() < *m_retryDeadline)) {
        m_pendingRefresh = true;
        co_return;
    }
    const auto token = m_discoveryBudget->acquire();
    if (!token) {
        m_pendingRefresh = true;
        setStatus(Status::discoveryStalled());
        co_return;
    }
    pass.discoveryToken = token;
    ++m_discoverySequence;
    m_activeDiscovery = token;
    m_pendingRefresh = false;
    m_retryDeadline.reset();
    m_isDiscovering = true;
    QHash<QString, std::optional<WatchFileGeneration>> known;
    for (const RecordGroup& group : std::as_const(m_lastGroups)) {
        for (const DJIClip& clip : group.clips) {
            known.insert(clipPath(clip), currentGeneration(clipPath(clip)));
        }
    }
    // Cached metadata generations and review records that no longer match the disk are dropped
    // before discovery starts.
    m_metadataGenerations.removeIf(
        [this](const auto& it) { return !isGenerationCurrent(it.key(), it.value()); });
    dropInvalidReviewRecords();
    std::shared_ptr<WatchDiscoveryBudget> budget = m_discoveryBudget;
    const QUuid heldToken = *token;
    // The token is released by the time-out helper's completion callback, not on this path.
    std::function<void()> completed = [budget, heldToken] {
        budget->release(heldToken);
    };
    auto discover = m_services.discover;
    std::function<QCoro::Task<DJIFolderReader::Discovery>()> operation = [discover, root] {
        return discover(root);
    };
    auto race = withDiscoverTimeout<DJIFolderReader::Discovery>(
        m_settings.discoverTimeout, m_services.timeoutSleep, std::move(completed), operation);
    std::optional<DJIFolderReader::Discovery> found = co_await std::move(race);
    // 4. After the discovery.
    if (!self) {
        co_return;
    }
    // A superseded pass still calls finishRefresh, which leaves the newer discovery's flag alone
    // because the tokens differ.
    if (pass.generation != m_lifecycleGeneration || m_activeDiscovery != pass.discoveryToken ||
        m_disabled) {
        finishRefresh(root, pass);
        co_return;
    }
    // A failed or timed-out discovery sets a retry deadline but still settles the previously known
    // groups, unless file events arrived meanwhile.
    if (!found) {
        m_pendingRefresh = true;
        m_retryDeadline = retryAfter(m_services.now(), m_settings.pollInterval);
        setStatus(Status::discoveryStalled());
        if (m_eventGeneration != pass.eventMark) {
            finishRefresh(root, pass);
            co_return;
        }
        revalidateApprovals();
        refreshStatus();
        auto rest = secondHalf(root, pass, m_lastGroups);
        co_await std::move(rest);
        co_return;
    }
    if (m_eventGeneration != pass.eventMark) {
        finishRefresh(root, pass);
        co_return;
    }
    revalidateApprovals();
    // A successful discovery clears an earlier stalled status.
    if (m_status.kind == Status::Kind::discoveryStalled) {
        setStatus(m_watchFolder ? Status::watching(0) : Status::idle());
    }
    auto secondRead = refreshMembership(root);
    const std::optional<MembershipSnapshot> after = co_await std::move(secondRead);
    // 5. After the second membership read.
    if (!self) {
        co_return;
    }
    if (pass.generation != m_lifecycleGeneration || m_activeDiscovery != pass.discoveryToken ||
        m_eventGeneration != pass.eventMark || m_disabled) {
        finishRefresh(root, pass);
        co_return;
    }
    if (!after) {
        m_pendingRefresh = true;
        m_retryDeadline = retryAfter(m_services.now(), m_settings.pollInterval);
        finishRefresh(root, pass);
        co_return;
    }
    // Lets members of the relative membership form be found among the discovered clip paths.
    QHash<QString, QString> pathMap; // member form -> discovered path
    for (const RecordGroup& group : std::as_const(found->groups)) {
        for (const DJIClip& clip : group.clips) {
            const QString path = clipPath(clip);
            pathMap.insert(relativePath(path, after->rootPaths), path);
        }
    }
    Buckets confirmed;
    // A group is confirmed only when its bucket is identical in both reads and every member maps
    // to a discovered path whose metadata generation is still current; a clip that grows between
    // reads fails this test.
    for (const RecordGroup& group : std::as_const(found->groups)) {
        const auto key = membershipKey(group);
        if (!key) {
            continue;
        }
        const QSet<QString> membersBefore = before->buckets.value(*key);
        const QSet<QString> membersAfter = after->buckets.value(*key);
        if (membersBefore != membersAfter) {
            continue;
        }
        const bool unchanged =
            std::all_of(membersAfter.cbegin(), membersAfter.cend(), [&](const QString& member) {
                const auto discovered = pathMap.constFind(member);
                if (discovered == pathMap.constEnd()) {
                    return false;
                }
                const auto generation = found->metadataGenerations.constFind(*discovered);
                return generation != found->metadataGenerations.constEnd() &&
                       isGenerationCurrent(*discovered, *generation);
            });
        if (!unchanged) {
            continue;
        }
        // A newly confirmed group's last-change time is cleared, so its quiet period starts fresh.
        if (!m_membershipGenerations.contains(*key)) {
            m_groupLastChanged.remove(groupKey(group.clips));
        }
        confirmed.insert(*key, membersAfter);
    }
    // Confirmation is replaced as a whole, so groups that failed the test lose it.
    m_membershipGenerations = std::move(confirmed);
    m_lastGroups = found->groups;
    m_rejectedProbePaths = found->retryPaths;
    m_rejectedProbeSamples.removeIf(
        [this](const auto& it) { return !m_rejectedProbePaths.contains(it.key()); });
    // The cache is rebuilt only from generations that still match the disk.
    m_metadataGenerations.clear();
    for (auto it = found->metadataGenerations.cbegin(); it != found->metadataGenerations.cend();
         ++it) {
        if (isGenerationCurrent(it.key(), it.value())) {
            m_metadataGenerations.insert(it.key(), it.value());
        }
    }
    refreshStatus();
    auto rest = secondHalf(root, pass, m_lastGroups);
    co_await std::move(rest);
}

// The arguments are taken by value because they must outlive the caller across suspensions.
QCoro::Task<> WatchFolderCoordinator::secondHalf(QString root, PassState pass,
                                                 QList<RecordGroup> groups) {
    const QPointer<WatchFolderCoordinator> self(this);
    if (settleAndAdmit(root, pass, groups)) {
        auto inner = refresh(root, true);
        co_await std::move(inner);
        if (!self) {
            co_return;
        }
    }
    finishRefresh(root, pass);
}
