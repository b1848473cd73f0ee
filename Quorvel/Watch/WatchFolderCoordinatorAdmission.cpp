/*
 * Turns recording groups found in a watched folder into queued conversion jobs. settleAndAdmit
 * runs once per pass. It samples retried probe paths and every clip, and drops cached metadata
 * generations, approvals and review records that no longer match the disk. It also prunes state
 * for paths and groups that are gone, asks the reconciler which groups are ready, and lets the
 * processed-group ledger decide whether each ready group is admitted, skipped or held for review.
 * admit builds the job with bookmarks and an identity snapshot, and starts queue processing only
 * when the admission is confirmed; a true return from settleAndAdmit asks the caller for a nested
 * discovery.
 */
#include "Watch/WatchFolderCoordinator.h"

#include "Platform/Bookmark.h"
#include "Queue/QueueManager.h"
#include "Watch/WatchAdmission.h"

#include <QDir>
#include <QFileInfo>

using namespace WatchCoordinatorMemory;

// The name is the first clip's stem, or "joined" for an empty group, plus an optional variant
// suffix and "_joined.mp4". For example, stem "DJI_0001" with suffix "b" gives
// "DJI_0001_b_joined.mp4". The file goes in the resolved destination folder, or in the watched
// root when no destination is configured.
std::optional<QString> WatchFolderCoordinator::outputPath(const RecordGroup& group,
                                                          const QString& root) const {
    QString name = group.clips.isEmpty() ? QStringLiteral("joined") : group.clips.first().stem;
    if (group.variantSuffix) {
        name += u'_' + *group.variantSuffix;
    }
    name += QStringLiteral("_joined.mp4");
    const WatchFolderEntry::OutputDestination destination = currentOutputDestination();
    switch (destination.kind) {
    case WatchFolderEntry::OutputDestination::Kind::resolved:
        return QDir(destination.folder).filePath(name);
    case WatchFolderEntry::OutputDestination::Kind::unconfigured:
        return QDir(root).filePath(name);
    case WatchFolderEntry::OutputDestination::Kind::unavailable:
        break;
    }
    // Reached for an unavailable destination, so the caller sees no path.
    return std::nullopt;
}

// Returns false only when no output path exists; once the job is queued it returns true even if
// confirmation fails, and the session count still grows.
bool WatchFolderCoordinator::admit(const RecordGroup& group,
                                   const WatchRecordingDescriptor& descriptor,
                                   const QString& root) {
    const auto output = outputPath(group, root);
    if (!output) {
        setStatus(Status::outputUnavailable());
        return false;
    }
    ConversionJob job;
    job.id = QUuid::createUuid();
    job.folderName = QFileInfo(root).fileName();
    job.sourceFolderPathString = root;
    job.clips = group.clips;
    job.settings = ConversionSettings();
    job.destinationPathString = *output;
    job.createdAt = m_services.now();
    job.status = JobStatus::pending();
    job.progress = 0;
    // Bookmarks are assigned only when creation produced data, so empty results leave those fields
    // untouched.
    const QByteArray sourceBookmark = Bookmark::createData(root);
    if (!sourceBookmark.isEmpty()) {
        job.sourceBookmarkData = sourceBookmark;
    }
    const QByteArray outputBookmark = Bookmark::createData(QFileInfo(*output).absolutePath());
    if (!outputBookmark.isEmpty()) {
        job.outputBookmarkData = outputBookmark;
    }
    // The snapshot ties the job to this watch entry, which isPendingAdmission later matches by
    // watchEntryID.
    WatchIdentitySnapshot snapshot;
    snapshot.watchEntryID = m_watchEntryID;
    snapshot.ledgerNamespace = m_ledgerNamespace;
    snapshot.descriptor = descriptor;
    job.watchIdentitySnapshot = snapshot;
    job.watchAdmissionPending = true;
    // The id is kept because the job itself is moved into the queue.
    const QUuid id = job.id;
    m_queue.addJob(std::move(job), false);
    // Processing starts only after confirmation; otherwise the job stays queued as pending, and
    // step 9 keeps reporting history unavailable while it does.
    if (WatchAdmission::confirmWatchAdmission(m_queue, id, *this)) {
        m_queue.startProcessing(true);
    } else {
        setStatus(Status::historyUnavailable());
    }
    ++m_sessionEnqueuedCount;
    return true;
}

bool WatchFolderCoordinator::settleAndAdmit(const QString& root, PassState& pass,
                                            const QList<RecordGroup>& groups) {
    // 1. Files discovery could not read wait here until they hold still.
    for (const QString& path : std::as_const(m_rejectedProbePaths)) {
        // A path that cannot be sampled loses its history, so it must collect stable samples again
        // from the start.
        const auto sample = m_services.sample(path);
        if (!sample) {
            m_rejectedProbeSamples[path].clear();
        } else {
            appendSample(m_rejectedProbeSamples[path], *sample);
        }
    }
    const bool rejectedSettled =
        hasStableSamples(m_rejectedProbeSamples, m_settings.requiredStablePolls);
    // Releases this pass's resampling claim before asking for a nested discovery, so the
    // finishRefresh that follows in secondHalf does not clear a claim a later pass may hold.
    const auto nestedPass = [&] {
        m_isResampling = false;
        pass.resamplingClaim = false;
        return true;
    };
    // 2. Nothing known yet.
    if (groups.isEmpty()) {
        // With no groups, a nested discovery is requested only when this pass is not a discovery,
        // none is running, and retried files have settled.
        if (!pass.rediscover && !m_isDiscovering && rejectedSettled) {
            return nestedPass();
        }
        return false;
    }
    // 3. Sampling.
    const QDateTime now = m_services.now();
    for (const RecordGroup& group : groups) {
        const QString key = groupKey(group.clips);
        bool changed = false;
        for (const DJIClip& clip : group.clips) {
            const QString path = clipPath(clip);
            const auto sample = m_services.sample(path);
            std::optional<WatchFileGeneration> generation;
            if (sample) {
                generation = WatchFileGeneration{*sample, m_services.fileIdentifier(path)};
            }
            const auto recorded = m_metadataGenerations.constFind(path);
            // A clip that cannot be sampled, has no recorded generation, or differs from it loses
            // its cached generation, along with every review record that covers it.
            if (!generation || recorded == m_metadataGenerations.constEnd() ||
                *recorded != *generation) {
                for (auto a = m_approvedGenerations.cbegin(); a != m_approvedGenerations.cend();
                     ++a) {
                    const auto approved = a.value().constFind(path);
                    // An approval is invalidated only when it named this path with a different
                    // generation, or the file can no longer be sampled.
                    if (approved != a.value().constEnd() &&
                        (!generation || *approved != *generation)) {
                        m_invalidatedApprovals.insert(a.key());
                    }
                }
                m_metadataGenerations.remove(path);
                QList<ReviewRecord> kept;
                for (const ReviewRecord& record : std::as_const(m_reviewRecords)) {
                    if (!record.generations.contains(path)) {
                        kept.append(record);
                    }
                }
                if (kept.size() != m_reviewRecords.size()) {
                    setReviewRecords(std::move(kept));
                }
            }
            QList<FileStabilityGate::Sample>& history = m_sampleHistory[path];
            // A missing sample or one unlike the last counts as a change for the whole group.
            if (!sample) {
                history.clear();
                changed = true;
            } else {
                const bool differs = history.isEmpty() || history.last() != *sample;
                appendSample(history, *sample);
                changed = changed || differs;
            }
        }
        // The group's last-change time is reset to now on any change, or set on first sight.
        if (changed || !m_groupLastChanged.contains(key)) {
            m_groupLastChanged.insert(key, now);
        }
    }
    // 4. Pruning.
    QSet<QString> paths;
    for (const RecordGroup& group : groups) {
        for (const DJIClip& clip : group.clips) {
            paths.insert(clipPath(clip));
        }
    }
    const QStringList keyList = groupKeys(groups);
    const QSet<QString> keys(keyList.cbegin(), keyList.cend());
    // State for paths and groups no longer listed is dropped, so it does not grow with files that
    // left the folder.
    m_sampleHistory.removeIf([&paths](const auto& it) { return !paths.contains(it.key()); });
    m_groupLastChanged.removeIf([&keys](const auto& it) { return !keys.contains(it.key()); });
    // 5. Readiness.
    QList<WatchFolderReconciler::GroupObservation> observations;
    for (const RecordGroup& group : groups) {
        if (auto observation = observeGroup(group, now)) {
            observations.append(std::move(*observation));
        }
    }
    const QList<RecordGroup> ready =
        WatchFolderReconciler::readyGroups(observations, m_settings, {});
    // 6. Deciding.
    if (!ensureHistoryAvailable() || pass.generation != m_lifecycleGeneration || m_disabled) {
        return false;
    }
    QList<ReviewRecord> records;
    for (const RecordGroup& group : ready) {
        if (!ensureHistoryAvailable()) {
            return false;
        }
        const auto key = membershipKey(group);
        // Groups whose membership the last discovery did not confirm, or whose clips no longer
        // match their recorded generation and latest sample, wait for a later pass.
        if (!key || !m_membershipGenerations.contains(*key) || !isGroupCurrent(group.clips)) {
            continue;
        }
        const WatchRecordingDescriptor descriptor = makeDescriptor(group.clips, root);
        const WatchRecordingIdentity identity(descriptor);
        if (isAlreadyQueued(group.clips, identity, root)) {
            continue;
        }
        const auto stored = m_ledger.storedResolution(identity.version, identity.digest);
        // Groups the ledger already lists as processed or admitted are not offered again.
        if (stored == ProcessedGroupLedger::Resolution::alreadyProcessed ||
            stored == ProcessedGroupLedger::Resolution::admitted) {
            continue;
        }
        const ProcessedGroupLedger::Decision decision =
            m_ledger.resolution(identity, ProcessedGroupLedger::legacyFingerprint(group.clips));
        const QString historyKey = identity.historyKey();
        QString reason;
        // Weak and legacy decisions always carry a reason, and an admit decision carries one only
        // when an earlier approval was invalidated. An unavailable ledger aborts the whole pass.
        switch (decision.kind) {
        case ProcessedGroupLedger::Decision::Kind::unavailable:
            setStatus(Status::historyUnavailable());
            return false;
        case ProcessedGroupLedger::Decision::Kind::weak:
            reason =
                weakReasonText() + weakReasonNames(decision.reasons).join(QStringLiteral(", "));
            break;
        case ProcessedGroupLedger::Decision::Kind::skip:
            continue;
        case ProcessedGroupLedger::Decision::Kind::admit:
            if (m_invalidatedApprovals.contains(historyKey)) {
                reason = changedReasonText();
            }
            break;
        case ProcessedGroupLedger::Decision::Kind::legacy:
            reason = legacyReasonText();
            break;
        }
        // A reason sends the group to review unless the stored resolution is processOnce and its
        // approval is still valid. For example, a weak decision with processOnce stored and no
        // invalidation is admitted directly.
        if (!reason.isEmpty() && !(stored == ProcessedGroupLedger::Resolution::processOnce &&
                                   !m_invalidatedApprovals.contains(historyKey))) {
            // Only clips with a cached generation are recorded; applyReviewDecision later checks
            // these with isRecordStillValid.
            Generations generations;
            for (const DJIClip& clip : group.clips) {
                const auto recorded = m_metadataGenerations.constFind(clipPath(clip));
                if (recorded != m_metadataGenerations.constEnd()) {
                    generations.insert(recorded.key(), *recorded);
                }
            }
            records.append(ReviewRecord{descriptor, group, generations, reason});
            continue;
        }
        admit(group, descriptor, root);
    }
    // 8. The records of this pass replace the list.
    setReviewRecords(std::move(records));
    // 9. An admission of this folder that still waits for its history record.
    const QList<ConversionJob>& jobs = m_queue.jobs();
    // Any job of this watch entry still awaiting admission, from this or an earlier pass, ends the
    // pass as history unavailable, with no discovery request.
    if (std::any_of(jobs.cbegin(), jobs.cend(),
                    [this](const ConversionJob& job) { return isPendingAdmission(job); })) {
        setStatus(Status::historyUnavailable());
        return false;
    }
    // 10. A new or changed file asks for a discovery.
    if (!pass.rediscover && !m_isDiscovering) {
        bool outOfDate = false;
        for (const RecordGroup& group : groups) {
            for (const DJIClip& clip : group.clips) {
                // A clip is out of date when it is stable but discovery has not yet read its
                // metadata.
                outOfDate = outOfDate || isClipOutOfDate(clip);
            }
        }
        if (rejectedSettled || hasUnknownMembership(groups) || outOfDate) {
            return nestedPass();
        }
    }
    // 12. Status.
    EndOfPass end;
    // The end state of the pass is gathered so that endOfPassStatus can pick exactly one status.
    end.pendingRefresh = m_pendingRefresh;
    end.hasRetryDeadline = m_retryDeadline.has_value();
    end.budgetTokensHeld = int(m_discoveryBudget->workers().size());
    end.isDiscovering = m_isDiscovering;
    end.outputUnavailable =
        currentOutputDestination().kind == WatchFolderEntry::OutputDestination::Kind::unavailable;
    end.sessionEnqueuedCount = m_sessionEnqueuedCount;
    end.watching = m_watchFolder != nullptr;
    for (const auto& observation : std::as_const(observations)) {
        const auto state = m_groupStates.constFind(
            ProcessedGroupLedger::legacyFingerprint(observation.group.clips));
        // Groups with no recorded state, or still discovered, settling or grouped, count as
        // settling.
        if (state == m_groupStates.constEnd() || *state == WatchGroupState::discovered ||
            *state == WatchGroupState::settling || *state == WatchGroupState::grouped) {
            ++end.settlingCount;
        }
    }
    switch (endOfPassStatus(end)) {
    case EndStatusKind::discoveryStalled:
        setStatus(Status::discoveryStalled());
        break;
    case EndStatusKind::outputUnavailable:
        setStatus(Status::outputUnavailable());
        break;
    case EndStatusKind::queued:
        setStatus(Status::queued(m_sessionEnqueuedCount));
        break;
    case EndStatusKind::idle:
        setStatus(Status::idle());
        break;
    case EndStatusKind::watching:
        setStatus(Status::watching(end.settlingCount));
        break;
    }
    return false;
}
