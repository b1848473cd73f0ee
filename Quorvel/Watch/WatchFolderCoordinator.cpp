/*
 * Runs one watched folder's wake-ups. The event stream and the poll timer both call wake, which
 * posts wakeUp. wakeUp resolves the root from the bookmark, then runs a resampling refresh for a
 * poll tick or handleFileEvent for an event. Deferred steps carry the lifecycle generation they
 * started under, and resetRuntimeState bumps it, so work begun before a reset or stop returns
 * without effect. requestRefresh turns a pending refresh into one queued scheduledRefresh, tagged
 * by a UUID and the discovery sequence, but only while the shared discovery budget has room.
 */
#include "Watch/WatchFolderCoordinator.h"

#include "Core/JsonReader.h"
#include "Core/WorkerPools.h"
#include "Queue/QueueManager.h"
#include "Watch/WatchStorage.h"

#include "Watch/WatchDiscoverTimeout.h"

#include <QDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

// Listings of watched folders wait on cards and shares that may hang; they
// get threads of their own, apart from the queue's and the global pool.
QThreadPool& watchListingPool() {
    return WorkerPools::current(WorkerPools::Pool::watchListings);
}

// Each media folder of the root is listed on the watch-listing pool, and the QFuture is awaited
// through QCoro, so the GUI thread is not blocked while a listing hangs.
QCoro::Task<std::optional<QStringList>> listMediaFolders(QString root) {
    QFuture<std::optional<QStringList>> listing =
        QtConcurrent::run(&watchListingPool(), [root]() -> std::optional<QStringList> {
            QStringList files;
            for (const QString& folder : DJIFolderReader::mediaFolders(root)) {
                const auto found = WatchFolderCoordinator::listRecordings(folder);
                // One missing or unreadable media folder turns the whole result into nothing,
                // never a partial list.
                if (!found) {
                    return std::nullopt;
                }
                files += *found;
            }
            return files;
        });
    co_return co_await listing;
}

} // namespace

WatchFolderCoordinator::Services WatchFolderCoordinator::defaultServices() {
    Services services;
    // The sample and identifier lookups each call fileGeneration on their own, so each reads the
    // file's current state separately. Both time-outs use the same default sleep.
    services.discover = [](QString root) {
        return DJIFolderReader::discover(root, nullptr);
    };
    services.sample = [](const QString& path) -> std::optional<FileStabilityGate::Sample> {
        const auto generation = DJIFolderReader::fileGeneration(path);
        return generation ? std::optional(generation->sample) : std::nullopt;
    };
    services.fileIdentifier = [](const QString& path) -> std::optional<QString> {
        const auto generation = DJIFolderReader::fileGeneration(path);
        return generation ? generation->identifier : std::nullopt;
    };
    services.now = [] {
        return QDateTime::currentDateTimeUtc();
    };
    services.membershipReader = &listMediaFolders;
    services.timeoutSleep = &WatchDiscoverTimeout::defaultSleep;
    services.membershipTimeoutSleep = &WatchDiscoverTimeout::defaultSleep;
    return services;
}

std::optional<QStringList> WatchFolderCoordinator::listRecordings(const QString& folder) {
    QDir dir(folder);
    // Nothing here differs from an empty list: an empty list means the folder was read and held no
    // camera videos.
    if (!dir.exists() || !dir.isReadable()) {
        return std::nullopt;
    }
    QStringList found;
    // QDir::Hidden is not in the filter, so hidden entries are left out. NoSort skips ordering the
    // names.
    const QStringList names = dir.entryList(QDir::Files | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        const auto parsed = DJIFilenameParser::parse(name);
        // Names the parser rejects and parsed names of any other media kind are dropped.
        if (parsed && parsed->mediaKind == DJIFilenameParser::MediaKind::video) {
            found.append(dir.filePath(name));
        }
    }
    return found;
}

QStringList
WatchFolderCoordinator::weakReasonNames(const QList<WatchRecordingIdentity::WeakReason>& reasons) {
    QStringList names;
    for (const auto reason : reasons) {
        names.append(WatchRecordingIdentity::text(reason));
    }
    return names;
}

WatchFolderCoordinator::WatchFolderCoordinator(QueueManager& queue, const QUuid& watchEntryID,
                                               ProcessedGroupLedger ledger,
                                               WatchFolderBookmark bookmark,
                                               WatchFolderSettings settings, QObject* parent)
    : WatchFolderCoordinator(queue, watchEntryID, std::move(ledger), std::move(bookmark),
                             std::move(settings), defaultServices(), parent) {}

// Until the setters replace them, the output destination reads as unconfigured, settings are not
// persisted, and the coordinator has a discovery budget of its own.
WatchFolderCoordinator::WatchFolderCoordinator(QueueManager& queue, const QUuid& watchEntryID,
                                               ProcessedGroupLedger ledger,
                                               WatchFolderBookmark bookmark,
                                               WatchFolderSettings settings, Services services,
                                               QObject* parent)
    : QObject(parent), m_queue(queue), m_watchEntryID(watchEntryID),
      m_ledgerNamespace(JsonForm::uuidText(watchEntryID)), m_ledger(std::move(ledger)),
      m_bookmark(std::move(bookmark)), m_settings(std::move(settings)),
      m_resolveOutputDestination(
          [] { return WatchFolderEntry::OutputDestination::unconfigured(); }),
      m_services(std::move(services)), m_persistSettings([](const WatchFolderSettings&) {}),
      m_discoveryBudget(std::make_shared<WatchDiscoveryBudget>()) {
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    // A tick carries m_pollGeneration, which startWatching sets to the lifecycle generation. Ticks
    // after a reset that was not followed by startWatching are therefore dropped by wakeUp.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { wake(m_pollGeneration, true); });
}

WatchFolderCoordinator::~WatchFolderCoordinator() = default;

void WatchFolderCoordinator::setStatus(const Status& status) {
    // Status is published by signal from the object's own thread only.
    Q_ASSERT(QThread::currentThread() == thread());
    m_status = status;
    emit statusChanged(m_status);
}

void WatchFolderCoordinator::dropInvalidReviewRecords() {
    QList<ReviewRecord> kept;
    for (const ReviewRecord& record : std::as_const(m_reviewRecords)) {
        if (isRecordStillValid(record)) {
            kept.append(record);
        }
    }
    // The signal is emitted only when at least one record was dropped.
    if (kept.size() != m_reviewRecords.size()) {
        setReviewRecords(std::move(kept));
    }
}

void WatchFolderCoordinator::setReviewRecords(QList<ReviewRecord> records) {
    m_reviewRecords = std::move(records);
    emit reviewRecordsChanged(m_reviewRecords);
}

int WatchFolderCoordinator::pollIntervalMilliseconds(double seconds) {
    // A poll interval that is tiny, zero or not a number would spin.
    constexpr double floor = 0.1;
    constexpr double day = 24 * 60 * 60;
    // Written as a negated comparison so that NaN, which fails every comparison, is also raised to
    // the floor.
    if (!(seconds >= floor)) {
        seconds = floor;
    }
    // Example: 0.05 s becomes 100 ms, and 200000 s is capped at 86400 s, giving 86400000 ms, which
    // still fits in an int.
    return int(std::llround(std::min(seconds, day) * 1000.0));
}

void WatchFolderCoordinator::start(const QString& root) {
    // A coordinator that ran before is reset first, so nothing learnt under the old root leaks
    // into the new one.
    if (m_currentRoot) {
        resetRuntimeState();
    }
    m_disabled = false;
    m_currentRoot = root;
    (void)m_bookmark.store(root);
    m_settings.enabled = true;
    m_persistSettings(m_settings);
    startWatching(root);
    // The wake-up uses the new lifecycle generation, so the folder is looked at once without
    // waiting for an event or a tick.
    wake(m_lifecycleGeneration, false);
}

void WatchFolderCoordinator::startWatching(const QString& root) {
    stopWatching();
    m_pollGeneration = m_lifecycleGeneration;
    const int generation = m_lifecycleGeneration;
    const QPointer<WatchFolderCoordinator> self(this);
    // The callback captures the generation at start and a weak pointer, so events after a reset or
    // after destruction do nothing.
    m_watchFolder = std::make_unique<WatchFolder>(root, eventLatency, [self, generation] {
        if (self) {
            self->wake(generation, false);
        }
    });
    m_watchFolder->start();
    m_pollTimer.start(pollIntervalMilliseconds(m_settings.pollInterval));
    // watching(0) is set first; refreshStatus may then replace it with history or output
    // unavailable.
    setStatus(Status::watching(0));
    refreshStatus();
}

void WatchFolderCoordinator::stopWatching() {
    if (m_watchFolder) {
        m_watchFolder->stop();
        m_watchFolder.reset();
    }
    m_pollTimer.stop();
}

void WatchFolderCoordinator::stop() {
    // Disabling comes first, so queued wake-ups and scheduled refreshes that run later see it and
    // return.
    m_disabled = true;
    resetRuntimeState();
    m_settings.enabled = false;
    m_persistSettings(m_settings);
    stopWatching();
    setStatus(Status::idle());
}

void WatchFolderCoordinator::invalidateAllApprovals() {
    // Approvals are only marked invalid, never removed from m_approvedGenerations.
    for (auto it = m_approvedGenerations.cbegin(); it != m_approvedGenerations.cend(); ++it) {
        m_invalidatedApprovals.insert(it.key());
    }
}

void WatchFolderCoordinator::resetRuntimeState() {
    // Wake-ups, scheduled refreshes and event callbacks compare this number, so all of them from
    // before the reset are discarded.
    ++m_lifecycleGeneration;
    m_activeDiscovery.reset();
    // A scheduled refresh in flight finds its id gone and the generation moved.
    m_scheduledRefreshID.reset();
    m_isDiscovering = false;
    m_isResampling = false;
    m_pendingRefresh = false;
    m_retryDeadline.reset();
    m_groupLastChanged.clear();
    invalidateAllApprovals();
    m_metadataGenerations.clear();
    m_membershipGenerations.clear();
    m_membershipTask.reset();
    m_membershipRequestID.reset();
    setReviewRecords({});
    m_lastGroups.clear();
    m_sampleHistory.clear();
    m_rejectedProbePaths.clear();
    m_rejectedProbeSamples.clear();
}

void WatchFolderCoordinator::wake(int generation, bool poll) {
    // Posted, so that a wake-up never runs inside the caller's own work.
    const QPointer<WatchFolderCoordinator> self(this);
    QMetaObject::invokeMethod(
        this, [self, generation, poll] { wakeUp(self, generation, poll); }, Qt::QueuedConnection);
}

QCoro::Task<> WatchFolderCoordinator::wakeUp(QPointer<WatchFolderCoordinator> self, int generation,
                                             bool poll) {
    // Checked on arrival because the call was posted and the coordinator may have been reset,
    // stopped or destroyed meanwhile.
    if (!self || self->m_lifecycleGeneration != generation || self->m_disabled) {
        co_return;
    }
    // The root comes from the bookmark, not m_currentRoot. A bookmark that no longer resolves ends
    // the wake-up silently.
    const auto root = self->m_bookmark.resolve();
    if (!root) {
        co_return;
    }
    if (poll) {
        auto pass = self->refresh(*root, false);
        co_await std::move(pass);
    } else {
        auto event = self->handleFileEvent(*root);
        co_await std::move(event);
    }
}

QCoro::Task<> WatchFolderCoordinator::handleFileEvent(QString root) {
    if (m_disabled) {
        co_return;
    }
    // Raising the event generation lets a pass that saved an earlier mark tell that files changed
    // during its waits.
    ++m_eventGeneration;
    m_pendingRefresh = true;
    invalidateAllApprovals();
    // Metadata generations whose file no longer matches the remembered generation are dropped
    // before the rediscovering pass.
    m_metadataGenerations.removeIf(
        [this](const auto& it) { return !isGenerationCurrent(it.key(), it.value()); });
    dropInvalidReviewRecords();
    auto pass = refresh(root, true);
    co_await std::move(pass);
}

void WatchFolderCoordinator::requestRefresh(const QString& root, int generation) {
    // No refresh is scheduled if the coordinator is disabled or its generation is stale, if
    // nothing is pending, if a discovery is running or already scheduled, or if the retry deadline
    // lies in the future.
    if (m_disabled || generation != m_lifecycleGeneration || !m_pendingRefresh || m_isDiscovering ||
        m_scheduledRefreshID || (m_retryDeadline && m_services.now() < *m_retryDeadline)) {
        return;
    }
    // Scheduling needs a free worker slot in the shared budget; when every slot is taken, the
    // folder shows as stalled and nothing is queued.
    if (m_discoveryBudget->workers().size() < WatchDiscoveryBudget::capacity) {
        // A fresh UUID names this request; resetting m_scheduledRefreshID elsewhere makes the
        // queued call see a mismatch and drop out.
        const QUuid id = QUuid::createUuid();
        m_scheduledRefreshID = id;
        const int sequence = m_discoverySequence;
        const QPointer<WatchFolderCoordinator> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, generation, id, sequence, root] {
                scheduledRefresh(self, generation, id, sequence, root);
            },
            Qt::QueuedConnection);
    } else {
        setStatus(Status::discoveryStalled());
    }
}

QCoro::Task<> WatchFolderCoordinator::scheduledRefresh(QPointer<WatchFolderCoordinator> self,
                                                       int generation, QUuid id, int sequence,
                                                       QString root) {
    if (!self || self->m_disabled || self->m_lifecycleGeneration != generation ||
        self->m_scheduledRefreshID != id) {
        co_return;
    }
    // The id is cleared before the sequence test, so a request superseded by a newer discovery
    // still frees the slot for requestRefresh.
    self->m_scheduledRefreshID.reset();
    if (self->m_discoverySequence != sequence) {
        co_return;
    }
    auto pass = self->refresh(root, true);
    co_await std::move(pass);
}

bool WatchFolderCoordinator::reloadLedger(bool save) {
    // Without a reload callback the history is left as it is and counts as still failed.
    if (!m_reloadHistory) {
        return false;
    }
    m_ledger = m_reloadHistory();
    if (save) {
        // A history that still cannot be loaded keeps its load error; one
        // that cannot be written gets the write's.
        (void)m_ledger.persist();
    }
    // The result is whether the newly loaded history reports no persistence error.
    return !m_ledger.persistenceError();
}

bool WatchFolderCoordinator::ensureHistoryAvailable() {
    if (!m_ledger.persistenceError()) {
        return true;
    }
    if (!reloadLedger(true)) {
        setStatus(Status::historyUnavailable());
        return false;
    }
    return true;
}

WatchFolderEntry::OutputDestination WatchFolderCoordinator::currentOutputDestination() const {
    const WatchFolderEntry::OutputDestination destination = m_resolveOutputDestination();
    // Only a resolved destination is tested for usability; unconfigured and other kinds pass
    // through unchanged.
    if (destination.kind == WatchFolderEntry::OutputDestination::Kind::resolved &&
        !WatchFolderEntry::isUsableOutputDirectory(destination.folder)) {
        return WatchFolderEntry::OutputDestination::unavailable();
    }
    return destination;
}

void WatchFolderCoordinator::refreshStatus() {
    if (m_ledger.persistenceError() && !reloadLedger(true)) {
        setStatus(Status::historyUnavailable());
        return;
    }
    if (currentOutputDestination().kind == WatchFolderEntry::OutputDestination::Kind::unavailable) {
        setStatus(Status::outputUnavailable());
        return;
    }
    // Only an outputUnavailable status is reverted here: to watching(0) when an event stream
    // exists, otherwise to idle.
    if (m_status.kind == Status::Kind::outputUnavailable) {
        setStatus(m_watchFolder ? Status::watching(0) : Status::idle());
    }
}

Result<Done, ProcessedGroupLedger::LedgerError>
WatchFolderCoordinator::recordAdmission(const WatchIdentitySnapshot& snapshot) {
    // Compared as identifiers, so letter case does not matter and no other
    // text ever passes.
    const auto owner = WatchStorage::parseNamespace(snapshot.ledgerNamespace);
    // A namespace that does not parse, or that names another entry, is refused before the history
    // is touched.
    if (!owner || *owner != m_watchEntryID) {
        return ProcessedGroupLedger::LedgerError::unavailable(
            QStringLiteral("Admission belongs to another history namespace."));
    }
    if (m_ledger.persistenceError()) {
        // The reload is attempted without saving, and its result is not checked before record is
        // called.
        reloadLedger(false);
    }
    return m_ledger.record(WatchRecordingIdentity(snapshot.descriptor),
                           ProcessedGroupLedger::Resolution::admitted);
}

QString WatchFolderCoordinator::groupKey(const QList<DJIClip>& clips) {
    return WatchCoordinatorMemory::groupKey(clips);
}

std::optional<WatchFolderReconciler::GroupObservation>
WatchFolderCoordinator::observeGroup(const RecordGroup& group, const QDateTime& now) const {
    return WatchCoordinatorMemory::observeGroup(group, m_sampleHistory, m_groupLastChanged, now);
}

WatchRecordingDescriptor WatchFolderCoordinator::makeDescriptor(const QList<DJIClip>& clips,
                                                                const QString& root) const {
    return WatchIdentityRules::makeDescriptor(
        clips, root, [this](const QString& path) -> std::optional<qint64> {
            const auto samples = m_sampleHistory.constFind(path);
            if (samples == m_sampleHistory.constEnd() || samples->isEmpty()) {
                return std::nullopt;
            }
            return samples->last().size;
        });
}

bool WatchFolderCoordinator::isAlreadyQueued(const QList<DJIClip>& clips,
                                             const WatchRecordingIdentity& identity,
                                             const QString& root) const {
    // The queue's current jobs are searched for this recording under this folder's entry ID.
    return WatchIdentityRules::isAlreadyQueued(m_queue.jobs(), clips, identity, root,
                                               m_watchEntryID);
}
