#include "Queue/QueueManager.h"

#include <limits>

namespace {

// Sum of the pieces' sizes; an unreadable piece counts 0 and the sum saturates.
qint64 sourceBytes(const ConversionJob& job) {
    qint64 total = 0;
    for (const DJIClip& clip : job.clips) {
        const qint64 size = clip.fileSize();
        total = size > std::numeric_limits<qint64>::max() - total
                    ? std::numeric_limits<qint64>::max()
                    : total + size;
    }
    return total;
}

} // namespace

std::optional<QString> QueueManager::checkFreeSpace(const ConversionJob& job,
                                                    const QString& tempDirectory,
                                                    const QString& outputDirectory) const {
    return FreeSpacePreflight::check(sourceBytes(job), tempDirectory, outputDirectory,
                                     m_services.volumes);
}

QString QueueManager::preflightSummary(const ConversionJob& job, const QString& tempDirectory,
                                       const QString& outputDirectory) const {
    return FreeSpacePreflight::summary(sourceBytes(job), tempDirectory, outputDirectory,
                                       m_services.volumes);
}
