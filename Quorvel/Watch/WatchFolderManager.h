#pragma once

#include "Watch/ProcessedGroupLedger.h"
#include "Watch/WatchAdmission.h"
#include "Watch/WatchDiscoveryBudget.h"
#include "Watch/WatchFolderCoordinator.h"
#include "Watch/WatchFolderEntry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QueueManager;

// Owns the watched folders: keeps their entries in the settings, refuses a
// folder that overlaps one already watched, runs one coordinator per enabled,
// reachable folder, forwards review decisions, finishes admissions that a
// previous run left unconfirmed and stops and resumes folders as volumes go
// and come back. Lives on the GUI thread; no operation fails towards its caller.
class WatchFolderManager : public QObject {
    Q_OBJECT

public:
    // A volume went away (with its mount point) or some volume appeared.
    struct RootEvent {
        enum class Kind { unmounted, mounted };
        Kind kind = Kind::mounted;
        QString volume;
        static RootEvent unmountedAt(const QString& path) { return {Kind::unmounted, path}; }
        static RootEvent mountedEvent() { return {Kind::mounted, {}}; }
    };
    // Something that runs until it is destroyed.
    using Subscription = std::unique_ptr<QObject>;
    struct RecoveryDependencies {
        std::function<std::optional<QString>(const WatchFolderEntry&)> resolveRoot;
        std::function<bool(const QString& folder)> isAvailable;
        std::function<Subscription(std::function<void(const RootEvent&)> handler)> observe;
        std::function<Subscription(double seconds, std::function<void()> tick)> schedule;
    };
    // Bookmarks by path, a folder this process can list and enter, the mount
    // table, a timer.
    static RecoveryDependencies standardRecovery();

    struct AddResult {
        std::optional<WatchFolderEntry> added;
        QString rejection; // when nothing was added
        bool operator==(const AddResult&) const = default;
    };

    using CoordinatorFactory =
        std::function<WatchFolderCoordinator*(const WatchFolderEntry&, const QString& root)>;

    static constexpr double recoveryInterval = 5.0;
    static QString defaultStoreKey() { return QStringLiteral("watchFolder.entries"); }

    struct Options {
        std::optional<QString> baseStorageDirectory;
        WatchAdmission::AdmissionLedger admissionLedger;
        // Empty functions take the standard ones.
        RecoveryDependencies recovery;
        CoordinatorFactory coordinatorFactory;
        // How the standard coordinators write their histories.
        ProcessedGroupLedger::Write historyWrite; // empty: the standard atomic write
        // What the standard coordinators ask of the system; empty ones take the defaults.
        WatchFolderCoordinator::Services coordinatorServices;
    };

    WatchFolderManager(QueueManager& queue, QSettings& settings,
                       QString storeKey = defaultStoreKey(), Options options = Options(),
                       QObject* parent = nullptr);
    ~WatchFolderManager() override;

    // --- published state ------------------------------------------------------
    const QList<WatchFolderEntry>& entries() const { return m_entries; }
    const QHash<QUuid, WatchFolderCoordinator::Status>& statuses() const { return m_statuses; }
    const QHash<QUuid, QList<WatchFolderCoordinator::ReviewRecord>>& reviews() const {
        return m_reviews;
    }
    const QSet<QUuid>& unavailableEntryIDs() const { return m_unavailableEntryIDs; }
    WatchFolderCoordinator* coordinator(const QUuid& entryID) const {
        return m_coordinators.value(entryID);
    }
    bool isMonitoringRecovery() const { return m_recoveryObservation != nullptr; }

    // --- entries ----------------------------------------------------------------
    static QList<WatchFolderEntry> loadEntries(QSettings& settings, const QString& key);
    void persistEntries();
    AddResult addFolder(const QString& folder);
    std::optional<QString> overlapRejection(const QString& folder) const;
    static bool pathsOverlap(const QString& a, const QString& b);
    void remove(const QUuid& entryID);
    void setEnabled(bool enabled, const QUuid& entryID);
    void setOutputFolder(const std::optional<QString>& folder, const QUuid& entryID);
    void updateSettings(const WatchFolderSettings& settings, const QUuid& entryID);
    void resolveReview(const QString& reviewKey, const QUuid& entryID,
                       ProcessedGroupLedger::Resolution decision);

    // --- launch and recovery ----------------------------------------------------------
    // The launch entry, run once the main window shows (safe to run again).
    void start();
    void retryPendingAdmissions();
    void updateRecoveryMonitoring();
    void recoverEntries();
    void handleRootEvent(const RootEvent& event);
    void recoveryTick();
    static bool jobsHavePendingAdmission(const QList<ConversionJob>& jobs);

    // --- coordinators -------------------------------------------------------------------
    void startCoordinator(const WatchFolderEntry& entry, std::optional<QString> root = {});
    void stopCoordinator(const QUuid& entryID);
    std::shared_ptr<WatchDiscoveryBudget> discoveryBudget(const WatchFolderEntry& entry,
                                                          const QString& root);
    std::optional<QString> storageDirectory(const WatchFolderEntry& entry) const;

signals:
    void entriesChanged();
    void statusesChanged();
    void reviewsChanged();
    void unavailableEntryIDsChanged();

private:
    WatchFolderCoordinator* makeDefaultCoordinator(const WatchFolderEntry& entry);
    qsizetype indexOf(const QUuid& entryID) const;
    void setStatus(const QUuid& entryID, const WatchFolderCoordinator::Status& status);
    void markUnavailable(const QUuid& entryID, bool unavailable);
    void observeQueue();

    QueueManager& m_queue;
    QSettings& m_settings;
    QString m_storeKey;
    Options m_options;
    QList<WatchFolderEntry> m_entries;
    bool m_storedValueUnreadable = false;
    QHash<QUuid, WatchFolderCoordinator::Status> m_statuses;
    QHash<QUuid, QList<WatchFolderCoordinator::ReviewRecord>> m_reviews;
    QSet<QUuid> m_unavailableEntryIDs;
    QHash<QUuid, QPointer<WatchFolderCoordinator>> m_coordinators;
    QHash<QUuid, QString> m_activeRoots;
    QHash<QUuid, std::shared_ptr<WatchDiscoveryBudget>> m_budgetsByEntry;
    QHash<QString, std::shared_ptr<WatchDiscoveryBudget>> m_budgetsByRoot;
    QHash<QUuid, WatchFolderEntry> m_budgetEntries;
    Subscription m_recoveryObservation;
    Subscription m_recoveryTimer;
    std::optional<bool> m_lastPendingAdmission;
};
