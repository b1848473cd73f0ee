#include "Queue/QueueManager.h"

#include "Platform/Bookmark.h"
#include "Queue/OutputNames.h"

#include <QDir>
#include <QFileInfo>

bool QueueManager::isOutputTaken(const QString& path,
                                 const std::optional<QUuid>& excludingJob) const {
    const QString target = OutputNames::canonicalPath(path);
    auto same = [&target](const QString& other) {
        return OutputNames::canonicalPath(other).compare(target, Qt::CaseInsensitive) == 0;
    };
    for (const ConversionJob& job : m_jobs) {
        // Every status counts: a finished job's address stays reserved while it is listed.
        if (job.id != excludingJob && same(job.destinationPathString)) {
            return true;
        }
        // The excluded job's own earlier outputs still block it.
        for (const QString& written : job.actualOutputPathStrings) {
            if (same(written)) {
                return true;
            }
        }
    }
    return OutputNames::isPresent(path);
}

QString QueueManager::uniqueOutputURL(const QString& path, QSet<QString>& taken) const {
    return OutputNames::unique(path, taken);
}

void QueueManager::repointPendingJobs(const QString& folder) {
    QSet<QString> taken;
    for (const ConversionJob& job : m_jobs) {
        if (job.status.type() == JobStatus::Type::pending) {
            continue;
        }
        taken.insert(QDir::cleanPath(job.destinationPathString).toLower());
        for (const QString& written : job.actualOutputPathStrings) {
            taken.insert(QDir::cleanPath(written).toLower());
        }
    }
    std::optional<QByteArray> bookmark;
    if (const auto made = Bookmark::create(folder)) {
        bookmark = made->data();
    }
    int moved = 0;
    for (ConversionJob& job : m_jobs) {
        if (job.status.type() != JobStatus::Type::pending) {
            continue;
        }
        const QString name = QFileInfo(job.destinationPathString).fileName();
        job.destinationPathString = uniqueOutputURL(QDir(folder).filePath(name), taken);
        job.outputBookmarkData = bookmark; // none removes the previous one
        ++moved;
    }
    if (moved == 0) {
        return;
    }
    emit jobsChanged();
    saveQueue();
    log(QStringLiteral("Re-pointed %1 pending job%2 to %3")
            .arg(moved)
            .arg(moved == 1 ? QString() : QStringLiteral("s"))
            .arg(QDir::cleanPath(folder)));
}

bool QueueManager::canonicalPathsDiffer(const std::optional<QString>& a,
                                        const std::optional<QString>& b) {
    if (!a || !b) {
        return false;
    }
    return !OutputNames::sameCanonicalPath(*a, *b);
}
