/*
 * Keeps track of output names: whether a path is taken by a listed job or an existing file, how to
 * pick a unique name, and how to move every pending job to a new folder. Each moved job gets a
 * free name there and a bookmark for that folder.
 */
#include "Queue/QueueManager.h"

#include "Platform/Bookmark.h"
#include "Queue/OutputNames.h"

#include <QDir>
#include <QFileInfo>

bool QueueManager::isOutputTaken(const QString& path,
                                 const std::optional<QUuid>& excludingJob) const {
    // Every status counts: a finished job's address stays reserved while it
    // is listed, and the excluded job's own earlier outputs still block it.
    const JobStore::TakenNames taken(m_store);
    // A path counts as taken when the store's key for it is held, or when a file already exists at
    // it.
    return taken.contains(m_store.outputKey(path), excludingJob) || OutputNames::isPresent(path);
}

// taken is a non-const reference shared across successive calls.
QString QueueManager::uniqueOutputURL(const QString& path, QSet<QString>& taken) const {
    return OutputNames::unique(path, taken);
}

void QueueManager::repointPendingJobs(const QString& folder) {
    QSet<QString> taken;
    for (const ConversionJob& job : m_store.jobs()) {
        if (job.status.type() == JobStatus::Type::pending) {
            continue;
        }
        // Keys are cleaned and lower-cased, so /Out/A.MP4 and /out/a.mp4 collide. Only jobs that
        // are not pending reserve names here.
        taken.insert(QDir::cleanPath(job.destinationPathString).toLower());
        for (const QString& written : job.actualOutputPathStrings) {
            taken.insert(QDir::cleanPath(written).toLower());
        }
    }
    // Stays nullopt when no bookmark could be made, and each moved job then loses its old
    // bookmark.
    std::optional<QByteArray> bookmark;
    if (const auto made = Bookmark::create(folder)) {
        bookmark = made->data();
    }
    const int moved = m_store.updateEach(
        [](const ConversionJob& job) { return job.status.type() == JobStatus::Type::pending; },
        [&](ConversionJob& job) {
            const QString name = QFileInfo(job.destinationPathString).fileName();
            job.destinationPathString = uniqueOutputURL(QDir(folder).filePath(name), taken);
            job.outputBookmarkData = bookmark; // none removes the previous one
        });
    // With no pending job there is no save and no log entry.
    if (moved == 0) {
        return;
    }
    m_store.rememberFolders(m_store.jobs());
    requestSave();
    log(QStringLiteral("Re-pointed %1 pending job%2 to %3")
            .arg(moved)
            .arg(moved == 1 ? QString() : QStringLiteral("s"))
            .arg(QDir::cleanPath(folder)));
}

bool QueueManager::canonicalPathsDiffer(const std::optional<QString>& a,
                                        const std::optional<QString>& b) {
    // When either path is missing, the answer is "no difference".
    if (!a || !b) {
        return false;
    }
    return !OutputNames::sameCanonicalPath(*a, *b);
}
