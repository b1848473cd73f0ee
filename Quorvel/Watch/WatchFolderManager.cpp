/*
 * Keeps the list of watched folders in the settings and runs one coordinator for each enabled
 * folder whose root resolves and can be entered. The constructor loads the stored list, fills any
 * empty injected service with the standard one and starts following the queue, but it starts no
 * coordinator; start() does that. Each change to an entry updates m_entries, emits a signal,
 * persists the list and then stops, starts or updates that entry's coordinator. Recovery
 * monitoring (a mount watcher plus a repeating timer) exists only while some entry is enabled or
 * some job still waits for admission. Each tick first restarts folders that have come back and
 * then confirms admissions left pending.
 */
#include "Watch/WatchFolderManager.h"

#include "Core/DiagnosticLogger.h"
#include "Core/JsonReader.h"
#include "Platform/AppStorage.h"
#include "Platform/Bookmark.h"
#include "Platform/MountTableWatcher.h"
#include "Queue/QueueManager.h"
#include "Watch/WatchStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// A folder as the overlap rule compares it: clean, links resolved, in one
// Unicode spelling.
QStringList comparableComponents(const QString& folder) {
    // absolutePath turns a relative folder into an absolute one against the current directory, and
    // cleanPath folds "." and ".." and repeated separators, so both sides are compared in one
    // form.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // canonicalFilePath is empty for a path that does not exist, so a missing folder keeps its
    // cleaned form and can still be compared.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) {
        path = canonical;
    }
    // NFC makes a precomposed name and its decomposed spelling compare as equal strings.
    path = path.normalized(QString::NormalizationForm_C);
    // Comparing whole components instead of string prefixes keeps "/a/bc" apart from "/a/b":
    // ["/","a","bc"] and ["/","a","b"] differ at index 2. The leading "/" means the root alone
    // gives ["/"], which overlaps every absolute folder.
    QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    components.prepend(QStringLiteral("/"));
    return components;
}

// A lighter key than comparableComponents: it does not make the path absolute and does not
// normalize it, and it is used only to key discovery budgets.
QString canonicalOrClean(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// An injected service left empty takes the standard one.
template <typename Function> void orDefault(Function& injected, const Function& standard) {
    // Only an empty std::function is replaced, so any service a caller injected is kept.
    if (!injected) {
        injected = standard;
    }
}

} // namespace

WatchFolderManager::RecoveryDependencies WatchFolderManager::standardRecovery() {
    RecoveryDependencies recovery;
    // A bookmark that does not resolve gives nullopt, which the callers treat as an unavailable
    // root.
    recovery.resolveRoot = [](const WatchFolderEntry& entry) -> std::optional<QString> {
        const auto resolved = Bookmark::resolve(entry.rootBookmark);
        return resolved ? std::optional(resolved->path) : std::nullopt;
    };
    recovery.isAvailable = [](const QString& folder) {
        const QFileInfo info(folder);
        return info.exists() && info.isDir() && info.isReadable() && info.isExecutable();
    };
    // The watcher lives exactly as long as the returned Subscription; destroying it ends both
    // connections, so the handler is not called after that.
    recovery.observe = [](std::function<void(const RootEvent&)> handler) -> Subscription {
        auto watcher = std::make_unique<MountTableWatcher>();
        QObject::connect(
            watcher.get(), &MountTableWatcher::unmounted,
            [handler](const QString& point) { handler(RootEvent::unmountedAt(point)); });
        QObject::connect(watcher.get(), &MountTableWatcher::mounted,
                         [handler] { handler(RootEvent::mountedEvent()); });
        watcher->start();
        return watcher;
    };
    // QTimer repeats by default, so tick runs every interval until the Subscription is destroyed;
    // for example recoveryInterval 5.0 gives 5000 ms.
    recovery.schedule = [](double seconds, std::function<void()> tick) -> Subscription {
        auto timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, std::move(tick));
        timer->start(int(seconds * 1000));
        return timer;
    };
    return recovery;
}

WatchFolderManager::WatchFolderManager(QueueManager& queue, QSettings& settings, QString storeKey,
                                       Options options, QObject* parent)
    : QObject(parent), m_queue(queue), m_settings(settings), m_storeKey(std::move(storeKey)),
      m_options(std::move(options)) {
    const RecoveryDependencies standard = standardRecovery();
    RecoveryDependencies& recovery = m_options.recovery;
    orDefault(recovery.resolveRoot, standard.resolveRoot);
    orDefault(recovery.isAvailable, standard.isAvailable);
    orDefault(recovery.observe, standard.observe);
    orDefault(recovery.schedule, standard.schedule);
    const WatchFolderCoordinator::Services defaults = WatchFolderCoordinator::defaultServices();
    WatchFolderCoordinator::Services& services = m_options.coordinatorServices;
    orDefault(services.discover, defaults.discover);
    orDefault(services.sample, defaults.sample);
    orDefault(services.fileIdentifier, defaults.fileIdentifier);
    orDefault(services.now, defaults.now);
    orDefault(services.membershipReader, defaults.membershipReader);
    orDefault(services.timeoutSleep, defaults.timeoutSleep);
    orDefault(services.membershipTimeoutSleep, defaults.membershipTimeoutSleep);
    // historyWrite is a plain function pointer or function object, so it is tested for emptiness
    // here rather than through orDefault's template.
    if (!m_options.historyWrite) {
        m_options.historyWrite = &ProcessedGroupLedger::standardWrite;
    }
    if (!m_options.admissionLedger) {
        m_options.admissionLedger =
            WatchAdmission::defaultAdmissionLedger(m_options.baseStorageDirectory);
    }
    // The list is flagged unreadable when loading gave nothing although the key holds bytes; the
    // next persistEntries then copies those bytes aside before it overwrites them.
    m_entries = loadEntries(m_settings, m_storeKey);
    m_storedValueUnreadable = m_entries.isEmpty() && m_settings.contains(m_storeKey) &&
                              !m_settings.value(m_storeKey).toByteArray().isEmpty();
    // Each loaded entry starts as idle; the coordinators start only later, in start().
    for (const WatchFolderEntry& entry : std::as_const(m_entries)) {
        m_statuses.insert(entry.id, WatchFolderCoordinator::Status::idle());
    }
    observeQueue();
}

// keys() returns a copy, so stopCoordinator may remove items from m_coordinators while this loop
// runs.
WatchFolderManager::~WatchFolderManager() {
    for (const QUuid& id : m_coordinators.keys()) {
        stopCoordinator(id);
    }
}

// --- entries ------------------------------------------------------------------

QList<WatchFolderEntry> WatchFolderManager::loadEntries(QSettings& settings, const QString& key) {
    // Reading is all-or-nothing: bad JSON, a document that is not an array, an item that is not an
    // object or one entry that fails to decode each give an empty list.
    const QByteArray bytes = settings.value(key).toByteArray();
    if (bytes.isEmpty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray()) {
        return {};
    }
    QList<WatchFolderEntry> entries;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject()) {
            return {};
        }
        auto entry = WatchFolderEntry::fromJson(value.toObject());
        if (!entry.ok()) {
            return {};
        }
        entries.append(std::move(entry.value()));
    }
    return entries;
}

void WatchFolderManager::persistEntries() {
    if (m_storedValueUnreadable) {
        // The list could not be read; keep its bytes before they are replaced,
        // so that one bad entry does not cost every other folder.
        const QString aside = m_storeKey + QStringLiteral(".unreadable-") +
                              QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        m_settings.setValue(aside, m_settings.value(m_storeKey));
        DiagnosticLogger::shared().log(
            QStringLiteral("Watch folders: the stored list could not be read; kept as %1")
                .arg(aside));
        // Clearing the flag limits the copy to the first write after loading.
        m_storedValueUnreadable = false;
    }
    QJsonArray array;
    for (const WatchFolderEntry& entry : std::as_const(m_entries)) {
        array.append(entry.toJson());
    }
    m_settings.setValue(m_storeKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    m_settings.sync();
}

// True when one component list is a prefix of the other, that is when both are the same folder or
// one is nested in the other. For example, "/Volumes/A/clips" against "/Volumes/A" compares n=3
// components, all of them equal, so it returns true, while "/Volumes/A" against "/Volumes/B"
// returns false.
bool WatchFolderManager::pathsOverlap(const QString& a, const QString& b) {
    const QStringList first = comparableComponents(a);
    const QStringList second = comparableComponents(b);
    const qsizetype n = std::min(first.size(), second.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (first[i] != second[i]) {
            return false;
        }
    }
    return true;
}

// Disabled entries are checked as well. Each root is taken from its bookmark when that resolves,
// so a folder that has moved is compared where it is now, with the stored path as the fallback.
std::optional<QString> WatchFolderManager::overlapRejection(const QString& folder) const {
    for (const WatchFolderEntry& entry : m_entries) {
        const auto resolved = Bookmark::resolve(entry.rootBookmark);
        const QString root = resolved ? resolved->path : entry.rootPath;
        if (pathsOverlap(folder, root)) {
            return QStringLiteral("That folder overlaps \u201c") + QFileInfo(root).fileName() +
                   QStringLiteral("\u201d, which is already watched. ") +
                   QStringLiteral("Watching nested folders would join the same clips twice.");
        }
    }
    return std::nullopt;
}

// The checks come first, so a rejected folder leaves no trace. After that the entry is published
// and persisted, monitoring is turned on and the coordinator is started, which may instead mark
// the new entry unavailable.
WatchFolderManager::AddResult WatchFolderManager::addFolder(const QString& folder) {
    if (const auto rejection = overlapRejection(folder)) {
        return {std::nullopt, *rejection};
    }
    const auto bookmark = Bookmark::create(folder);
    if (!bookmark) {
        return {std::nullopt,
                QStringLiteral("Couldn't create a bookmark for that folder \u2014 it may be "
                               "unreadable.")};
    }
    WatchFolderEntry entry;
    entry.id = QUuid::createUuid();
    entry.rootBookmark = bookmark->data();
    // startCoordinator replaces this with the resolved root when the two differ.
    entry.rootPath = QDir::cleanPath(folder);
    entry.enabled = true;
    entry.settings = WatchFolderSettings::defaults();
    m_entries.append(entry);
    emit entriesChanged();
    setStatus(entry.id, WatchFolderCoordinator::Status::idle());
    persistEntries();
    updateRecoveryMonitoring();
    startCoordinator(entry);
    return {entry, {}};
}

// Works even for an unknown id: admissions are still held and any leftover coordinator, status and
// unavailable mark are cleared. Only the log line needs the entry to exist.
void WatchFolderManager::remove(const QUuid& entryID) {
    const qsizetype index = indexOf(entryID);
    const QString name = index >= 0 ? m_entries[index].rootPath : QString();
    // Admissions are held before the coordinator stops, so none of this folder's jobs can be
    // confirmed while it is being torn down.
    m_queue.holdWatchAdmissions(entryID);
    stopCoordinator(entryID);
    if (m_entries.removeIf([&entryID](const WatchFolderEntry& e) { return e.id == entryID; }) > 0) {
        emit entriesChanged();
    }
    if (m_statuses.remove(entryID) > 0) {
        emit statusesChanged();
    }
    markUnavailable(entryID, false);
    updateRecoveryMonitoring();
    // Removes the separate per-entry bookmark record that makeDefaultCoordinator gives each
    // coordinator under the same key.
    m_settings.remove(WatchFolderBookmark::keyFor(entryID));
    persistEntries();
    if (index >= 0) {
        // Its history stays on disk but a folder added again gets a new one.
        m_queue.log(QStringLiteral("Stopped watching %1. Its history is kept but not reused: if "
                                   "the folder is added again, its recordings are joined again.")
                        .arg(name));
    }
}

// An unknown id is ignored. The flag is persisted before the coordinator changes; disabling also
// holds that folder's pending admissions and clears its unavailable mark.
void WatchFolderManager::setEnabled(bool enabled, const QUuid& entryID) {
    const qsizetype index = indexOf(entryID);
    if (index < 0) {
        return;
    }
    m_entries[index].enabled = enabled;
    emit entriesChanged();
    persistEntries();
    updateRecoveryMonitoring();
    if (!enabled) {
        m_queue.holdWatchAdmissions(entryID);
        stopCoordinator(entryID);
        markUnavailable(entryID, false);
    } else {
        startCoordinator(m_entries[index]);
    }
}

void WatchFolderManager::setOutputFolder(const std::optional<QString>& folder,
                                         const QUuid& entryID) {
    const qsizetype index = indexOf(entryID);
    if (index < 0) {
        return;
    }
    WatchFolderEntry& entry = m_entries[index];
    if (!folder) {
        entry.outputBookmark.reset();
        entry.outputPath.reset();
    } else {
        // An empty result from createData leaves outputBookmark unset while the path is still
        // recorded.
        const QByteArray bookmark = Bookmark::createData(*folder);
        entry.outputBookmark =
            bookmark.isEmpty() ? std::nullopt : std::optional<QByteArray>(bookmark);
        entry.outputPath = QDir::cleanPath(*folder);
    }
    emit entriesChanged();
    persistEntries();
    if (WatchFolderCoordinator* coordinator = m_coordinators.value(entryID)) {
        // The closure captures a copy of the entry, so it does not depend on m_entries, which
        // later calls can change or reallocate.
        const WatchFolderEntry updated = entry;
        coordinator->setResolveOutputDestination(
            [updated] { return updated.resolveOutputDestination(); });
        coordinator->refreshStatus();
    }
}

// A running coordinator is restarted so that it is rebuilt with the new settings; a disabled entry
// only has its settings stored.
void WatchFolderManager::updateSettings(const WatchFolderSettings& settings, const QUuid& entryID) {
    const qsizetype index = indexOf(entryID);
    if (index < 0) {
        return;
    }
    m_entries[index].settings = settings;
    emit entriesChanged();
    persistEntries();
    if (m_entries[index].enabled) {
        stopCoordinator(entryID);
        startCoordinator(m_entries[index]);
    }
}

void WatchFolderManager::resolveReview(const QString& reviewKey, const QUuid& entryID,
                                       ProcessedGroupLedger::Resolution decision) {
    // The decision runs on a later pass of the event loop. The QPointer drops it if
    // stopCoordinator has deleted the coordinator in the meantime.
    QPointer<WatchFolderCoordinator> coordinator = m_coordinators.value(entryID);
    if (!coordinator) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [coordinator, reviewKey, decision] {
            if (coordinator) {
                coordinator->applyReviewDecision(reviewKey, decision);
            }
        },
        Qt::QueuedConnection);
}

qsizetype WatchFolderManager::indexOf(const QUuid& entryID) const {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == entryID) {
            return i;
        }
    }
    return -1;
}

void WatchFolderManager::setStatus(const QUuid& entryID,
                                   const WatchFolderCoordinator::Status& status) {
    m_statuses.insert(entryID, status);
    emit statusesChanged();
}

// Whether anything changes is worked out before the insert (QSet::remove returns whether it
// removed), so the signal fires only on a real change.
void WatchFolderManager::markUnavailable(const QUuid& entryID, bool unavailable) {
    const bool changed = unavailable ? !m_unavailableEntryIDs.contains(entryID)
                                     : m_unavailableEntryIDs.remove(entryID);
    if (unavailable) {
        m_unavailableEntryIDs.insert(entryID);
    }
    if (changed) {
        emit unavailableEntryIDsChanged();
    }
}

// --- coordinators ------------------------------------------------------------------

void WatchFolderManager::startCoordinator(const WatchFolderEntry& entry,
                                          std::optional<QString> root) {
    // Returns at once for a disabled entry or one already running, so calling it twice starts
    // nothing twice.
    if (!entry.enabled || m_coordinators.contains(entry.id)) {
        return;
    }
    if (!root) {
        root = m_options.recovery.resolveRoot(entry);
    }
    // Stopping here also clears any reviews and active root left over from an earlier run before
    // the entry is marked unavailable.
    if (!root || !m_options.recovery.isAvailable(*root)) {
        stopCoordinator(entry.id);
        markUnavailable(entry.id, true);
        return;
    }
    const qsizetype index = indexOf(entry.id);
    // The stored path follows the resolved root, so the overlap check and the budget keys see
    // where the folder is now. The entry is looked up again because the argument may be a copy.
    if (index >= 0 && m_entries[index].rootPath != *root) {
        m_entries[index].rootPath = *root;
        emit entriesChanged();
        persistEntries();
    }
    markUnavailable(entry.id, false);
    WatchFolderCoordinator* coordinator = m_options.coordinatorFactory
                                              ? m_options.coordinatorFactory(entry, *root)
                                              : makeDefaultCoordinator(entry);
    // With the manager as parent, a coordinator that was never stopped is destroyed together with
    // the manager.
    coordinator->setParent(this);
    coordinator->setDiscoveryBudget(discoveryBudget(entry, *root));
    coordinator->setResolveOutputDestination([entry] { return entry.resolveOutputDestination(); });
    // The status is refreshed after the output resolver is set and before it is copied into
    // m_statuses.
    coordinator->refreshStatus();
    const QUuid id = entry.id;
    setStatus(id, coordinator->status());
    connect(coordinator, &WatchFolderCoordinator::statusChanged, this,
            [this, id](const WatchFolderCoordinator::Status& status) { setStatus(id, status); });
    m_reviews.insert(id, coordinator->reviewRecords());
    emit reviewsChanged();
    connect(coordinator, &WatchFolderCoordinator::reviewRecordsChanged, this,
            [this, id](const QList<WatchFolderCoordinator::ReviewRecord>& records) {
                m_reviews.insert(id, records);
                emit reviewsChanged();
            });
    // The active root is recorded before start so that recoverEntries and unmount handling can
    // match this coordinator against volumes.
    m_activeRoots.insert(id, *root);
    m_coordinators.insert(id, coordinator);
    coordinator->start(*root);
}

// Safe to call when nothing is running. The status goes back to idle only while the entry still
// exists, and remove() then deletes that status.
void WatchFolderManager::stopCoordinator(const QUuid& entryID) {
    if (m_reviews.remove(entryID) > 0) {
        emit reviewsChanged();
    }
    m_activeRoots.remove(entryID);
    if (QPointer<WatchFolderCoordinator> coordinator = m_coordinators.take(entryID)) {
        // The manager no longer listens to it.
        disconnect(coordinator, nullptr, this, nullptr);
        coordinator->stop();
        // Deletion is deferred to the event loop; a review decision already queued by
        // resolveReview finds its QPointer null afterwards.
        coordinator->deleteLater();
    }
    if (indexOf(entryID) >= 0) {
        setStatus(entryID, WatchFolderCoordinator::Status::idle());
    }
}

// The result of mkpath is ignored, so this returns the history directory even when it could not be
// created.
std::optional<QString> WatchFolderManager::storageDirectory(const WatchFolderEntry& entry) const {
    const QString directory =
        WatchStorage::historyDirectory(entry.id, m_options.baseStorageDirectory);
    QDir().mkpath(directory);
    return directory;
}

WatchFolderCoordinator* WatchFolderManager::makeDefaultCoordinator(const WatchFolderEntry& entry) {
    const auto storage = storageDirectory(entry);
    WatchFolderBookmark bookmark{&m_settings, WatchFolderBookmark::keyFor(entry.id)};
    auto* coordinator = new WatchFolderCoordinator(
        m_queue, entry.id, ProcessedGroupLedger(storage, m_options.historyWrite), bookmark,
        entry.settings, m_options.coordinatorServices);
    if (storage) {
        coordinator->setGroupStates(WatchGroupStates::read(
            QDir(*storage).filePath(QStringLiteral("watch_group_states.json"))));
    }
    // A history that fails to load is shown as historyUnavailable instead of the coordinator
    // running with an empty history.
    if (coordinator->ledger().loadFailure()) {
        coordinator->setStatus(WatchFolderCoordinator::Status::historyUnavailable());
    }
    const QUuid id = entry.id;
    const WatchAdmission::AdmissionLedger ledger = m_options.admissionLedger;
    // The reload closure captures copies of the ledger function and the id, so it does not reach
    // back into the manager.
    coordinator->setReloadHistory([ledger, id] { return ledger(id); });
    return coordinator;
}

// Finds the budget to share by trying, in order: this entry's own, the live root's, the budget of
// any earlier entry whose bookmark now resolves to the live root, the stored root's, and otherwise
// a new one. The result is then recorded under the entry and both paths. For example, a folder
// restarted at "/Volumes/Cam 1" after being stored as "/Volumes/Cam" keeps its old budget through
// its id, and both paths then map to that budget.
std::shared_ptr<WatchDiscoveryBudget>
WatchFolderManager::discoveryBudget(const WatchFolderEntry& entry, const QString& root) {
    const QString live = canonicalOrClean(root);
    const QString stored = canonicalOrClean(entry.rootPath);
    std::shared_ptr<WatchDiscoveryBudget> other;
    for (auto it = m_budgetEntries.cbegin(); it != m_budgetEntries.cend(); ++it) {
        // Each recorded entry's bookmark is resolved again on every call; the first match ends the
        // search.
        const auto resolved = m_options.recovery.resolveRoot(it.value());
        if (resolved && canonicalOrClean(*resolved) == live) {
            other = m_budgetsByEntry.value(it.key());
            break;
        }
    }
    std::shared_ptr<WatchDiscoveryBudget> budget = m_budgetsByEntry.value(entry.id);
    if (!budget)
        budget = m_budgetsByRoot.value(live);
    if (!budget)
        budget = other;
    if (!budget)
        budget = m_budgetsByRoot.value(stored);
    if (!budget)
        budget = std::make_shared<WatchDiscoveryBudget>();
    m_budgetEntries.insert(entry.id, entry);
    m_budgetsByEntry.insert(entry.id, budget);
    m_budgetsByRoot.insert(live, budget);
    m_budgetsByRoot.insert(stored, budget);
    return budget;
}

// --- launch and recovery -------------------------------------------------------------

bool WatchFolderManager::jobsHavePendingAdmission(const QList<ConversionJob>& jobs) {
    // A cancelled job no longer counts as waiting for admission even if its flag is still set.
    return std::any_of(jobs.cbegin(), jobs.cend(), [](const ConversionJob& job) {
        return job.watchAdmissionPending.value_or(false) &&
               job.status.type() != JobStatus::Type::cancelled;
    });
}

void WatchFolderManager::observeQueue() {
    // m_lastPendingAdmission starts empty, so the first call always records a value. Later calls
    // act only when the answer changes.
    const auto decide = [this] {
        const bool pending = jobsHavePendingAdmission(m_queue.jobs());
        if (m_lastPendingAdmission == pending) {
            return;
        }
        m_lastPendingAdmission = pending;
        const QPointer<WatchFolderManager> self(this);
        // Queued, so monitoring is adjusted after the queue has finished emitting jobsChanged, and
        // not at all once the manager is gone.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->updateRecoveryMonitoring();
                }
            },
            Qt::QueuedConnection);
    };
    connect(&m_queue, &QueueManager::jobsChanged, this, decide);
    decide();
}

// Jobs whose owning folder is gone or disabled are held first, so the retry that follows cannot
// confirm them. After that, monitoring is set up and the folders are started through
// recoverEntries.
void WatchFolderManager::start() {
    for (const ConversionJob& job : m_queue.jobs()) {
        if (!job.watchAdmissionPending.value_or(false) || !job.watchIdentitySnapshot) {
            continue;
        }
        const QUuid owner = job.watchIdentitySnapshot->watchEntryID;
        const qsizetype index = indexOf(owner);
        if (index < 0 || !m_entries[index].enabled) {
            m_queue.holdWatchAdmissions(owner);
        }
    }
    retryPendingAdmissions();
    updateRecoveryMonitoring();
    recoverEntries();
}

void WatchFolderManager::retryPendingAdmissions() {
    bool confirmed = false;
    const QList<ConversionJob> jobs = m_queue.jobs();
    for (const ConversionJob& job : jobs) {
        if (!job.watchAdmissionPending.value_or(false) ||
            job.status.type() != JobStatus::Type::pending || !job.watchIdentitySnapshot) {
            continue;
        }
        // A job whose namespace does not parse is skipped on every retry.
        const auto ns = WatchStorage::parseNamespace(job.watchIdentitySnapshot->ledgerNamespace);
        if (!ns) {
            continue;
        }
        // One history object per folder: the running coordinator whose folder
        // the namespace names records it, whatever its letter case.
        WatchFolderCoordinator* owner = m_coordinators.value(*ns);
        // The confirm call comes before ||, so it runs for every job even after one has been
        // confirmed. owner is null when no coordinator for that folder is running.
        confirmed = WatchAdmission::confirmWatchAdmission(m_queue, job.id, owner,
                                                          m_options.admissionLedger) ||
                    confirmed;
    }
    // Processing is started only if something was confirmed, the queue is idle and at least one
    // job is pending.
    if (confirmed && !m_queue.isProcessing() && m_queue.pendingJobCount() >= 1) {
        m_queue.startProcessing(true);
    }
    updateRecoveryMonitoring();
}

// When nothing needs recovery both subscriptions are destroyed. The two are created together, so
// an existing observation means the timer is already running and nothing is done.
void WatchFolderManager::updateRecoveryMonitoring() {
    const bool needed = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                    [](const WatchFolderEntry& entry) { return entry.enabled; }) ||
                        jobsHavePendingAdmission(m_queue.jobs());
    if (!needed) {
        m_recoveryObservation.reset();
        m_recoveryTimer.reset();
        return;
    }
    if (m_recoveryObservation) {
        return;
    }
    const QPointer<WatchFolderManager> self(this);
    m_recoveryObservation = m_options.recovery.observe([self](const RootEvent& event) {
        if (self) {
            self->handleRootEvent(event);
        }
    });
    m_recoveryTimer = m_options.recovery.schedule(recoveryInterval, [self] {
        if (self) {
            self->recoveryTick();
        }
    });
}

// Folders are recovered first, so coordinators started in this tick can own the admissions retried
// right after.
void WatchFolderManager::recoveryTick() {
    recoverEntries();
    retryPendingAdmissions();
}

void WatchFolderManager::recoverEntries() {
    // Works on a copy because startCoordinator writes rootPath into m_entries and emits
    // entriesChanged, and slots on that signal could change the list during the loop.
    const QList<WatchFolderEntry> entries = m_entries;
    for (const WatchFolderEntry& entry : entries) {
        if (!entry.enabled) {
            continue;
        }
        const auto root = m_options.recovery.resolveRoot(entry);
        if (!root || !m_options.recovery.isAvailable(*root)) {
            stopCoordinator(entry.id);
            markUnavailable(entry.id, true);
            continue;
        }
        // A coordinator already running on the same root is left alone; one whose root has moved
        // is restarted on the new root.
        if (m_activeRoots.value(entry.id) == *root && m_coordinators.value(entry.id)) {
            continue;
        }
        stopCoordinator(entry.id);
        startCoordinator(entry, *root);
    }
}

// Any mount rechecks every folder. An unmount stops each coordinator whose root overlaps the mount
// point; for example a root "/Volumes/Cam/DCIM" overlaps the volume "/Volumes/Cam".
void WatchFolderManager::handleRootEvent(const RootEvent& event) {
    if (event.kind == RootEvent::Kind::mounted) {
        recoverEntries();
        return;
    }
    if (event.volume.isEmpty()) {
        return;
    }
    // Copied because stopCoordinator removes items from m_activeRoots while the loop runs.
    const QHash<QUuid, QString> roots = m_activeRoots;
    for (auto it = roots.cbegin(); it != roots.cend(); ++it) {
        if (pathsOverlap(it.value(), event.volume)) {
            stopCoordinator(it.key());
            markUnavailable(it.key(), true);
        }
    }
}
