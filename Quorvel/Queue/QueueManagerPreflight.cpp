/*
 * Handles the free-space preflight for a job. Both methods add up the byte sizes of the job's
 * clips. Each passes that total, the temp and output directories and the volume service to
 * FreeSpacePreflight: one asks for a shortage message, the other for a summary line.
 */
#include "Queue/QueueManager.h"

#include "Queue/SourceBytes.h"

std::optional<QString> QueueManager::checkFreeSpace(const ConversionJob& job,
                                                    const QString& tempDirectory,
                                                    const QString& outputDirectory) const {
    return FreeSpacePreflight::check(totalFileSize(job.clips), tempDirectory, outputDirectory,
                                     m_services.volumes);
}

QString QueueManager::preflightSummary(const ConversionJob& job, const QString& tempDirectory,
                                       const QString& outputDirectory) const {
    return FreeSpacePreflight::summary(totalFileSize(job.clips), tempDirectory, outputDirectory,
                                       m_services.volumes);
}
