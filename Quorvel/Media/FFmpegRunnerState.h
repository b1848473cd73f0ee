#pragma once

#include "Media/FFmpegWrapper.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>
#include <stop_token>

// What the join's ffmpeg run and cancel() share. Kept apart from the
// FFmpegWrapper object so that a run outliving its wrapper never touches freed
// memory: handlers hold it weakly, and a released wrapper reads as "not cancelling".
struct FFmpegWrapper::RunnerState {
    QMutex cancelLock;
    // The stop of the join's registered tool run; cleared by cancel() and by
    // the run when it has ended.
    std::optional<std::stop_source> currentRun;
    bool isCancelling = false;

    bool cancelling() {
        QMutexLocker locker(&cancelLock);
        return isCancelling;
    }
};

// What one ffmpeg run reports to, and how it decides that a clean exit still
// failed (`failedDespiteSuccess`, given all of the tool's error output).
struct FFmpegRunHandlers {
    std::weak_ptr<FFmpegWrapper::RunnerState> runner;
    std::optional<qint64> totalFrames;
    FFmpegWrapper::ProgressHandler progress;
    FFmpegWrapper::LogHandler log;
    FFmpegWrapper::MetricsHandler metrics;
    std::function<bool(const QString& errorOutput)> failedDespiteSuccess;
};

QCoro::Task<Result<Done, FFmpegWrapper::RunError>>
runFFmpegProcess(QString executable, QStringList arguments, FFmpegRunHandlers handlers);
