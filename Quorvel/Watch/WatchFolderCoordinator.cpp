#include "Watch/WatchFolderCoordinator.h"

#include "Core/JsonReader.h"
#include "Queue/QueueManager.h"
#include "Watch/WatchStorage.h"

#include <QThread>

WatchFolderCoordinator::WatchFolderCoordinator(QueueManager& queue, const QUuid& watchEntryID,
                                               ProcessedGroupLedger ledger,
                                               WatchFolderBookmark bookmark,
                                               WatchFolderSettings settings, QObject* parent)
    : QObject(parent), m_queue(queue), m_watchEntryID(watchEntryID),
      m_ledgerNamespace(JsonForm::uuidText(watchEntryID)), m_ledger(std::move(ledger)),
      m_bookmark(std::move(bookmark)), m_settings(std::move(settings)),
      m_resolveOutputDestination(
          [] { return WatchFolderEntry::OutputDestination::unconfigured(); }) {}

WatchFolderCoordinator::~WatchFolderCoordinator() = default;

void WatchFolderCoordinator::setStatus(const Status& status) {
    Q_ASSERT(QThread::currentThread() == thread());
    m_status = status;
    emit statusChanged(m_status);
}

void WatchFolderCoordinator::startWatching(const QString& root) {
    stopWatching();
    const QPointer<WatchFolderCoordinator> self(this);
    m_watchFolder = std::make_unique<WatchFolder>(root, eventLatency, [self] {
        if (self) {
            emit self->fileEventArrived();
        }
    });
    m_watchFolder->start();
    setStatus(Status::watching(0));
    refreshStatus();
}

void WatchFolderCoordinator::stopWatching() {
    if (m_watchFolder) {
        m_watchFolder->stop();
        m_watchFolder.reset();
    }
}

bool WatchFolderCoordinator::reloadLedger(bool save) {
    if (!m_reloadHistory) {
        return false;
    }
    m_ledger = m_reloadHistory();
    if (save) {
        // A history that still cannot be loaded keeps its load error; one
        // that cannot be written gets the write's.
        (void)m_ledger.persist();
    }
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
    if (m_status.kind == Status::Kind::outputUnavailable) {
        setStatus(m_watchFolder ? Status::watching(0) : Status::idle());
    }
}

Result<Done, ProcessedGroupLedger::LedgerError>
WatchFolderCoordinator::recordAdmission(const WatchIdentitySnapshot& snapshot) {
    // Compared as identifiers, so letter case does not matter and no other
    // text ever passes.
    const auto owner = WatchStorage::parseNamespace(snapshot.ledgerNamespace);
    if (!owner || *owner != m_watchEntryID) {
        return ProcessedGroupLedger::LedgerError::unavailable(
            QStringLiteral("Admission belongs to another history namespace."));
    }
    if (m_ledger.persistenceError()) {
        reloadLedger(false);
    }
    return m_ledger.record(WatchRecordingIdentity(snapshot.descriptor),
                           ProcessedGroupLedger::Resolution::admitted);
}

QString WatchFolderCoordinator::groupKey(const QList<DJIClip>& clips) {
    QString key;
    for (const DJIClip& clip : clips) {
        key += QString::number(clip.videoFilePath.toUtf8().size()) + u':' + clip.videoFilePath;
    }
    return key;
}

std::optional<WatchFolderReconciler::GroupObservation>
WatchFolderCoordinator::observeGroup(const RecordGroup& group, const QDateTime& now) const {
    const auto changed = m_groupLastChanged.constFind(groupKey(group.clips));
    return WatchFolderReconciler::observe(group, m_sampleHistory,
                                          changed == m_groupLastChanged.constEnd()
                                              ? std::nullopt
                                              : std::optional<QDateTime>(*changed),
                                          now);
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
    return WatchIdentityRules::isAlreadyQueued(m_queue.jobs(), clips, identity, root,
                                               m_watchEntryID);
}
