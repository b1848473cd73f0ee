#pragma once

#include "Core/FileStabilityGate.h"
#include "Core/WatchIdentitySnapshot.h"
#include "Discovery/DJIFolderReader.h"
#include "Watch/ProcessedGroupLedger.h"
#include "Watch/WatchCoordinatorMemory.h"
#include "Watch/WatchDiscoveryBudget.h"
#include "Watch/WatchFolder.h"
#include "Watch/WatchFolderBookmark.h"
#include "Watch/WatchFolderEntry.h"
#include "Watch/WatchFolderReconciler.h"
#include "Watch/WatchFolderSettings.h"
#include "Watch/WatchRecordingIdentity.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QueueManager;

// One watched folder's coordinator: woken by file events and a poll timer, it
// discovers the folder's recordings under a shared budget and a time-out,
// samples their pieces until they settle, admits each settled recording to
// the queue exactly once (its history remembers it), holds doubtful ones for
// the user's review and publishes the folder's status. Lives on the GUI
// thread. Every pass, wake-up and scheduled refresh holds it weakly and, after
// each wait, checks that it still exists and that nothing made its work stale
// (a reset, a newer discovery, a file event, a stop).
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

    // A recording waiting for the user's decision.
    struct ReviewRecord {
        WatchRecordingDescriptor descriptor;
        RecordGroup group;
        WatchCoordinatorMemory::Generations generations;
        QString reason;
        // The history key of its identity.
        QString id() const { return WatchRecordingIdentity(descriptor).historyKey(); }
        bool operator==(const ReviewRecord& other) const {
            return descriptor == other.descriptor && generations == other.generations &&
                   reason == other.reason &&
                   WatchCoordinatorMemory::groupKey(group.clips) ==
                       WatchCoordinatorMemory::groupKey(other.group.clips);
        }
    };

    static QString weakReasonText() { return QStringLiteral("Weak identity: "); }
    static QString legacyReasonText() {
        return QStringLiteral("Earlier history cannot identify this recording.");
    }
    static QString changedReasonText() {
        return QStringLiteral("Files changed since the review decision.");
    }
    static QStringList weakReasonNames(const QList<WatchRecordingIdentity::WeakReason>& reasons);

    // What the coordinator asks of the file system and the clock. Discovery,
    // the listing and the sleeps run off the GUI thread or wait on it; the
    // samplers are called from the discovery's thread too.
    struct Services {
        std::function<QCoro::Task<DJIFolderReader::Discovery>(QString root)> discover;
        std::function<std::optional<FileStabilityGate::Sample>(const QString& path)> sample;
        std::function<std::optional<QString>(const QString& path)> fileIdentifier;
        std::function<QDateTime()> now;
        // The camera videos of the root's media folders; nothing when a listing fails.
        std::function<QCoro::Task<std::optional<QStringList>>(QString root)> membershipReader;
        std::function<QCoro::Task<>(double seconds)> timeoutSleep;
        std::function<QCoro::Task<>(double seconds)> membershipTimeoutSleep;
    };
    // The real folder reader, lstat samples and clock; listings run on the
    // watch folders' own pool, so a dead card cannot starve the queue.
    static Services defaultServices();
    // The camera videos directly in one folder, hidden files skipped.
    static std::optional<QStringList> listRecordings(const QString& folder);

    // Opens the folder's history afresh from its file.
    using ReloadHistory = std::function<ProcessedGroupLedger()>;
    using ResolveOutputDestination = std::function<WatchFolderEntry::OutputDestination()>;

    static constexpr double eventLatency = 1.0;

    WatchFolderCoordinator(QueueManager& queue, const QUuid& watchEntryID,
                           ProcessedGroupLedger ledger, WatchFolderBookmark bookmark,
                           WatchFolderSettings settings, QObject* parent = nullptr);
    WatchFolderCoordinator(QueueManager& queue, const QUuid& watchEntryID,
                           ProcessedGroupLedger ledger, WatchFolderBookmark bookmark,
                           WatchFolderSettings settings, Services services,
                           QObject* parent = nullptr);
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

    // --- lifecycle ----------------------------------------------------------
    // Stores the root's bookmark, starts events and polls and looks at the
    // folder once; a coordinator that ran before is reset first. Virtual, as
    // is applyReviewDecision, so that a coordinator made by the manager's
    // factory can stand in for the folder's watching and decisions.
    virtual void start(const QString& root);
    // Watches the root for changes (each starts an event wake-up) and polls it;
    // shows the folder as watching; replaces any earlier stream and timer.
    void startWatching(const QString& root);
    void stopWatching();
    // Forgets what was learnt of the folder; approvals stay but no longer count.
    void resetRuntimeState();
    // Stops for good (the manager's stop): nothing runs afterwards.
    void stop();
    // The poll timer's interval: the setting, but never below 0.1 s.
    static int pollIntervalMilliseconds(double seconds);
    void setPersistSettings(std::function<void(const WatchFolderSettings&)> persist) {
        m_persistSettings = std::move(persist);
    }
    void setDiscoveryBudget(std::shared_ptr<WatchDiscoveryBudget> budget) {
        m_discoveryBudget = std::move(budget);
    }
    const std::shared_ptr<WatchDiscoveryBudget>& discoveryBudget() const {
        return m_discoveryBudget;
    }
    void setGroupStates(QHash<QString, WatchGroupState> states) {
        m_groupStates = std::move(states);
    }
    bool isDisabled() const { return m_disabled; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    int pollTimerInterval() const { return m_pollTimer.interval(); }
    const std::optional<QString>& currentRoot() const { return m_currentRoot; }

    // --- wake-ups and passes ---------------------------------------------------
    // A file event: invalidates approvals and stale records, then rediscovers.
    QCoro::Task<> handleFileEvent(QString root);
    // One look at the folder: a rediscovering pass or a resampling one.
    QCoro::Task<> refresh(QString root, bool rediscover);
    // The folder's name-only listing, shared by passes that ask meanwhile.
    QCoro::Task<std::optional<WatchCoordinatorMemory::MembershipSnapshot>>
    refreshMembership(QString root);
    // The user's decision about one review record.
    virtual QCoro::Task<> applyReviewDecision(QString id,
                                              ProcessedGroupLedger::Resolution resolution);
    void revalidateApprovals();
    std::optional<WatchFileGeneration> currentGeneration(const QString& path) const;
    // The recording's output file, or nothing when its destination cannot be used.
    std::optional<QString> outputPath(const RecordGroup& group, const QString& root) const;
    bool isGroupCurrent(const QList<DJIClip>& clips) const;
    bool isClipOutOfDate(const DJIClip& clip) const;

    // --- published and inspected state -------------------------------------------
    const QList<ReviewRecord>& reviewRecords() const { return m_reviewRecords; }
    const QList<RecordGroup>& lastGroups() const { return m_lastGroups; }
    int sessionEnqueuedCount() const { return m_sessionEnqueuedCount; }
    bool pendingRefresh() const { return m_pendingRefresh; }
    const std::optional<QDateTime>& retryDeadline() const { return m_retryDeadline; }
    bool isDiscovering() const { return m_isDiscovering; }
    const WatchCoordinatorMemory::Buckets& membershipGenerations() const {
        return m_membershipGenerations;
    }
    const QSet<QString>& invalidatedApprovals() const { return m_invalidatedApprovals; }
    const QHash<QString, WatchCoordinatorMemory::Generations>& approvedGenerations() const {
        return m_approvedGenerations;
    }
    const QHash<QString, QDateTime>& groupLastChanged() const { return m_groupLastChanged; }
    int lifecycleGeneration() const { return m_lifecycleGeneration; }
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
    void reviewRecordsChanged(const QList<WatchFolderCoordinator::ReviewRecord>& records);

private:
    struct MembershipRead;
    // What one pass holds across its waits.
    struct PassState {
        QString root;
        bool rediscover = false;
        int generation = 0;
        int eventMark = 0;
        std::optional<QUuid> discoveryToken;
        bool resamplingClaim = false;
    };

    // Replaces the history by a fresh one; with save, tests that it is writable.
    bool reloadLedger(bool save);
    void setReviewRecords(QList<ReviewRecord> records);
    // Keeps the records whose files are still as they were when raised.
    void dropInvalidReviewRecords();
    // Settling and admission, then the nested rediscovery it may ask for.
    QCoro::Task<> secondHalf(QString root, PassState pass, QList<RecordGroup> groups);
    void invalidateAllApprovals();
    bool isGenerationCurrent(const QString& path, const WatchFileGeneration& generation) const;
    bool isRecordStillValid(const ReviewRecord& record) const;
    bool isClipCurrent(const DJIClip& clip) const;
    bool hasUnknownMembership(const QList<RecordGroup>& groups) const;
    bool isPendingAdmission(const ConversionJob& job) const;
    void applyMembershipSnapshot(const std::optional<WatchCoordinatorMemory::MembershipSnapshot>&);
    // Starts the wake-up of an event (or of the start) or of a poll tick.
    void wake(int generation, bool poll);
    static QCoro::Task<> wakeUp(QPointer<WatchFolderCoordinator> self, int generation, bool poll);
    static QCoro::Task<> scheduledRefresh(QPointer<WatchFolderCoordinator> self, int generation,
                                          QUuid id, int sequence, QString root);
    void requestRefresh(const QString& root, int generation);
    void finishRefresh(const QString& root, const PassState& pass);
    // The second half of a pass; the nested pass it may start is returned.
    bool settleAndAdmit(const QString& root, PassState& pass, const QList<RecordGroup>& groups);
    bool admit(const RecordGroup& group, const WatchRecordingDescriptor& descriptor,
               const QString& root);
    WatchCoordinatorMemory::Generations
    captureGenerations(const QList<RecordGroup>& groups,
                       const QHash<QString, std::optional<WatchFileGeneration>>& known) const;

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

    Services m_services;
    std::function<void(const WatchFolderSettings&)> m_persistSettings;
    std::shared_ptr<WatchDiscoveryBudget> m_discoveryBudget;
    QHash<QString, WatchGroupState> m_groupStates;
    QTimer m_pollTimer;
    int m_pollGeneration = 0;
    QList<ReviewRecord> m_reviewRecords;
    bool m_disabled = false;
    std::optional<QString> m_currentRoot;
    int m_lifecycleGeneration = 0;
    int m_eventGeneration = 0;
    int m_discoverySequence = 0;
    bool m_pendingRefresh = false;
    std::optional<QDateTime> m_retryDeadline;
    std::optional<QUuid> m_scheduledRefreshID;
    bool m_isDiscovering = false;
    std::optional<QUuid> m_activeDiscovery;
    bool m_isResampling = false;
    QHash<QString, WatchCoordinatorMemory::Generations> m_approvedGenerations;
    QSet<QString> m_invalidatedApprovals;
    WatchCoordinatorMemory::Generations m_metadataGenerations;
    WatchCoordinatorMemory::Buckets m_membershipGenerations;
    std::shared_ptr<MembershipRead> m_membershipTask;
    std::optional<QUuid> m_membershipRequestID;
    QList<RecordGroup> m_lastGroups;
    QHash<QString, QDateTime> m_groupLastChanged;
    QStringList m_rejectedProbePaths;
    WatchCoordinatorMemory::SampleHistory m_rejectedProbeSamples;
    int m_sessionEnqueuedCount = 0;
};
