#pragma once

#include "Core/ConversionJob.h"
#include "Queue/QueueManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

// Small rules about jobs that several parts of the queue share.
namespace QueueJobRules {

// Pending and waiting for nothing: no admission in flight, no hold for Start.
inline bool isRunnable(const ConversionJob& job) {
    return job.status.type() == JobStatus::Type::pending &&
           !job.watchAdmissionPending.value_or(false) &&
           !job.watchAdmissionRequiresStart.value_or(false);
}

// Some piece has a telemetry sidecar, so the job writes one beside its output.
inline bool hasTelemetry(const ConversionJob& job) {
    return std::any_of(job.clips.begin(), job.clips.end(),
                       [](const DJIClip& clip) { return clip.srtFilePath.has_value(); });
}

// "<folder>/<stem>.SRT" beside an output, whatever the case of its extension.
inline QString sidecarPath(const QString& output) {
    const QFileInfo info(output);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".SRT"));
}

// Runs the call on the GUI thread with the queue, later; dropped when the
// queue is gone by then. Callable from any thread.
template <typename Call> void post(const QPointer<QueueManager>& queue, Call call) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [queue, call = std::move(call)] {
            if (queue) {
                call(*queue);
            }
        },
        Qt::QueuedConnection);
}

} // namespace QueueJobRules
