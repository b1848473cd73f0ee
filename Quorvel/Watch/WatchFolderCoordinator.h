#pragma once

#include "Core/FileStabilityGate.h"
#include "Core/WatchIdentitySnapshot.h"
#include "Watch/ProcessedGroupLedger.h"
#include "Watch/WatchFolder.h"
#include "Watch/WatchFolderBookmark.h"
#include "Watch/WatchFolderEntry.h"
#include "Watch/WatchFolderReconciler.h"
#include "Watch/WatchFolderSettings.h"
#include "Watch/WatchRecordingIdentity.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QueueManager;

// One watched folder's coordinator: it watches the folder, publishes the
// folder's status and guards the folder's processed-recording history before
// anything relies on it. Lives on the GUI thread.
class WatchFolderCoordinator : public QObject {
    Q_OBJECT

public:
    struct Status {
        enum class Kind {
            watching,           // with the number of recordings still settling
            queued,             // with the number of jobs added since it was made
            idle,               // the folder's event stream is not running
            outputUnavailable,  // the output destination cannot be used
            historyUnavailable, // the history cannot be read or saved
            discoveryStalled,   // a folder read was refused, timed out or gave nothing
        };
        Kind kind = Kind::idle;
        int count = 0; // watching and queued only

        static Status watching(int settlingCount) { return {Kind::watching, settlingCount}; }
        static Status queued(int count) { return {Kind::queued, count}; }
        static Status idle() { return {Kind::idle, 0}; }
        static Status outputUnavailable() { return {Kind::outputUnavailable, 0}; }
        static Status historyUnavailable() { return {Kind::historyUnavailable, 0}; }
        static Status discoveryStalled() { return {Kind::discoveryStalled, 0}; }

        bool operator==(const Status&) const = default;
    };

    // Opens the folder's history afresh from its file.
    using ReloadHistory = std::function<ProcessedGroupLedger()>;
    using ResolveOutputDestination = std::function<WatchFolderEntry::OutputDestination()>;

    static constexpr double eventLatency = 1.0;

    WatchFolderCoordinator(QueueManager& queue, const QUuid& watchEntryID,
                           ProcessedGroupLedger ledger, WatchFolderBookmark bookmark,
                           WatchFolderSettings settings, QObject* parent = nullptr);
    ~WatchFolderCoordinator() override;

    const QUuid& watchEntryID() const { return m_watchEntryID; }
    // The text of the watched folder's id: the name of the history it owns.
    const QString& ledgerNamespace() const { return m_ledgerNamespace; }
    const ProcessedGroupLedger& ledger() const { return m_ledger; }
    ProcessedGroupLedger& ledger() { return m_ledger; }
    const WatchFolderBookmark& bookmark() const { return m_bookmark; }
    const WatchFolderSettings& settings() const { return m_settings; }
    QueueManager& queue() const { return m_queue; }

    const Status& status() const { return m_status; }
    // Every assignment is announced, also of an equal value.
    void setStatus(const Status& status);

    void setReloadHistory(ReloadHistory reload) { m_reloadHistory = std::move(reload); }
    void setResolveOutputDestination(ResolveOutputDestination resolve) {
        m_resolveOutputDestination = std::move(resolve);
    }

    // --- events ---------------------------------------------------------------
    // Watches the root for changes (announced by fileEventArrived) and
    // shows the folder as watching; replaces any earlier event stream.
    void startWatching(const QString& root);
    void stopWatching();
    // The running event stream, when there is one.
    const WatchFolder* watchFolder() const { return m_watchFolder.get(); }

    // --- status and history -----------------------------------------------------
    // Retries a failed history, then tests the output destination.
    void refreshStatus();
    // The output destination, unavailable when a resolved folder is not usable.
    WatchFolderEntry::OutputDestination currentOutputDestination() const;
    // True when the history can be relied on; a failed one is reopened and
    // saved once.
    bool ensureHistoryAvailable();
    // Records the admitted recording of a snapshot in this folder's history.
    Result<Done, ProcessedGroupLedger::LedgerError>
    recordAdmission(const WatchIdentitySnapshot& snapshot);

    // --- identities ----------------------------------------------------------------
    // The newest samples of each video file, by its path.
    QHash<QString, QList<FileStabilityGate::Sample>>& sampleHistory() { return m_sampleHistory; }
    // Per recording, when any of its pieces last changed, by group key.
    QHash<QString, QDateTime>& groupLastChanged() { return m_groupLastChanged; }
    // For each clip, the UTF-8 byte count of its path, ":" and the path.
    static QString groupKey(const QList<DJIClip>& clips);
    std::optional<WatchFolderReconciler::GroupObservation> observeGroup(const RecordGroup& group,
                                                                        const QDateTime& now) const;
    WatchRecordingDescriptor makeDescriptor(const QList<DJIClip>& clips, const QString& root) const;
    bool isAlreadyQueued(const QList<DJIClip>& clips, const WatchRecordingIdentity& identity,
                         const QString& root) const;

signals:
    void statusChanged(const WatchFolderCoordinator::Status& status);
    // Something changed below the watched folder.
    void fileEventArrived();

private:
    // Replaces the history by a fresh one; with save, tests that it is writable.
    bool reloadLedger(bool save);

    QueueManager& m_queue;
    QUuid m_watchEntryID;
    QString m_ledgerNamespace;
    ProcessedGroupLedger m_ledger;
    WatchFolderBookmark m_bookmark;
    WatchFolderSettings m_settings;
    Status m_status = Status::idle();
    ReloadHistory m_reloadHistory;
    ResolveOutputDestination m_resolveOutputDestination;
    std::unique_ptr<WatchFolder> m_watchFolder;
    QHash<QString, QList<FileStabilityGate::Sample>> m_sampleHistory;
    QHash<QString, QDateTime> m_groupLastChanged;
};
