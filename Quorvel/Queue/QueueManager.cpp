/*
 * Builds the queue's default system services and the one process-wide queue, and sets up each
 * queue object on construction. The constructor first relays the job store's change,
 * persistence-error and recovery signals as the queue's own and hooks application quit to
 * prepareForQuit(). It then picks the speed tracker, gives the store its file location, writer,
 * preserver and console logger, and only then calls load(). The destructor stops any join before
 * waiting for pending saves. locateQueueFile() decides where "queue.json" lives, or that the queue
 * is not stored at all.
 */
#include "Queue/QueueManager.h"

#include "Core/DiagnosticLogger.h"
#include "Core/VolumeQueries.h"
#include "Platform/AppStorage.h"
#include "Platform/IdleSleepInhibitor.h"
#include "Queue/SpeedTracker.h"

#include <QCoreApplication>
#include <QDir>

QueueManager::Services QueueManager::defaultServices() {
    Services services;
    services.sleepAssertion = SleepAssertion{
        [] {
            return IdleSleepInhibitor::acquire(QStringLiteral("quorvel is joining video files"));
        },
        [](int handle) {
            IdleSleepInhibitor::release(handle);
        }};
    services.volumes =
        FreeSpacePreflight::Volumes{[](const QString& path) -> std::optional<qint64> {
                                        return VolumeQueries::availableCapacity(path);
                                    },
                                    &VolumeQueries::volumeName, &VolumeQueries::isSameVolume};
    services.diagnosticLog = [](const QString& message) {
        DiagnosticLogger::shared().log(message);
    };
    services.calendar = [] {
        return QTimeZone::systemTimeZone();
    };
    return services;
}

QueueManager& QueueManager::shared() {
    // Made on the first call and never deleted, so its destructor does not run at process exit;
    // std::nullopt selects the application's own storage folder.
    static QueueManager* instance = new QueueManager(std::nullopt);
    return *instance;
}

QueueManager::QueueManager(std::optional<QString> storageDirectory, WriteQueue writeQueue,
                           PreserveUnreadableQueue preserveUnreadableQueue, Services services,
                           QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    connect(&m_store, &JobStore::changed, this, &QueueManager::jobsChanged);
    connect(&m_store, &JobStore::persistenceErrorChanged, this,
            &QueueManager::persistenceErrorChanged);
    connect(&m_store, &JobStore::recoveryStateChanged, this, &QueueManager::recoveryStateChanged);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &QueueManager::prepareForQuit);
    }
    // A tracker given in the services wins; otherwise the process-wide one is used.
    m_speedTracker = m_services.speedTracker ? m_services.speedTracker : &SpeedTracker::shared();
    // setStorage() must come before load(), which reads from the location and callbacks handed
    // over here.
    m_store.setStorage({locateQueueFile(storageDirectory), std::move(writeQueue),
                        std::move(preserveUnreadableQueue), [this](const QString& message) {
                            log(message);
                        }});
    m_store.load();
}

// A run or verification still under way holds the queue through a QPointer:
// after its next wait it finds the queue gone and ends without touching it,
// removing only its own staging folder. The join is stopped here, so its tool
// ends and nothing is published for it.
QueueManager::~QueueManager() {
    m_ffmpeg.cancel();
    // Blocks until every snapshot already handed to the writer thread is on disk, so the last save
    // is not lost with the object.
    waitForSaves();
}

Result<Done, QueueFileError> QueueManager::defaultWriteQueue(const QByteArray& bytes,
                                                             const QString& path) {
    return QueueFileIO::writeAtomically(bytes, path);
}

Result<Done, QueueFileError> QueueManager::defaultPreserveUnreadableQueue(const QString& from,
                                                                          const QString& to) {
    return QueueFileIO::copyExclusively(from, to);
}

std::optional<QString>
QueueManager::locateQueueFile(const std::optional<QString>& storageDirectory) {
    const QString folder = storageDirectory ? *storageDirectory : AppStorage::directory();
    // Without a data home the folder would be a bare relative name: never
    // write into whatever the working folder happens to be.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        log(QStringLiteral("Warning: Application Support unavailable - queue will not persist"));
        return std::nullopt;
    }
    // A given folder is made with mkpath(); the default one is made through AppStorage. Both the
    // reported success and the folder's existence are checked afterwards.
    const bool created = storageDirectory ? QDir().mkpath(folder) : AppStorage::ensureDirectory();
    if (!created || !QDir(folder).exists()) {
        log(QStringLiteral("Warning: Cannot create app folder - queue will not persist: ") +
            QStringLiteral("Could not create the folder \"%1\".").arg(folder));
        return std::nullopt;
    }
    // For example, "/data/quorvel" gives "/data/quorvel/queue.json".
    return QDir(folder).filePath(QStringLiteral("queue.json"));
}
