/*
 * Joins a job's clips into one output file and publishes it along with any telemetry sidecar.
 * runJoin resolves the recording start on the queue pool, then picks a staging folder: the output
 * folder when it shares a volume with the temporary directory, the temporary directory otherwise.
 * It checks names and source identity, then runs the ffmpeg join into that folder.
 * publishJoinedOutput then moves the result into place, by direct publication or, across volumes,
 * by publishByCopy, waits until the queue is stored, and calls stitchTelemetry. Waits that go on
 * check the QPointer to the manager and the job's active state, and every exit removes the staging
 * folder.
 */
#include "Queue/QueueManager.h"

#include "Core/PosixFile.h"
#include "Core/TempDirectoryManager.h"
#include "Core/WorkerPools.h"
#include "Media/SRTStitcher.h"
#include "Queue/QueueJobRules.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The queue's own pool for blocking work (the cross-volume copy, stitching):
// a copy stuck on a dying disk must not starve anyone else's work.
QThreadPool& queueWorkPool() {
    // Returned by reference, because QtConcurrent::run takes the pool's address.
    return WorkerPools::current(WorkerPools::Pool::queue);
}

// Failure is a std::variant, and each of its alternatives must be convertible to JobError for this
// visit to compile.
QueueManager::JobError toJobError(const OutputPublication::Failure& failure) {
    return std::visit([](const auto& e) { return QueueManager::JobError(e); }, failure);
}

// One error stands for every stop: the manager destroyed, the job no longer the active one, or the
// application quitting.
QueueManager::JobError cancelledError() {
    return FFmpegWrapper::FFmpegError::cancelled();
}

// Publication flushes the folder (and a file system may be slow to answer):
// never on the GUI thread.
QCoro::Task<Result<Done, OutputPublication::Failure>> publishInBackground(QString staged,
                                                                          QString destination) {
    // Both strings are captured by value, so the pool thread works on its own copies while this
    // coroutine is suspended.
    QFuture<Result<Done, OutputPublication::Failure>> publishing =
        QtConcurrent::run(&queueWorkPool(), [staged, destination] {
            return OutputPublication::publish(staged, destination);
        });
    // Suspends without blocking the calling thread until the pool has finished, then hands on the
    // publication result unchanged.
    co_return co_await publishing;
}

} // namespace

// Parameters come by value because the coroutine outlives its caller's frame. On success it yields
// the published output paths; on failure it yields a JobError, and the staging folder has already
// been removed by then.
QCoro::Task<Result<QStringList, QueueManager::JobError>> QueueManager::runJoin(ConversionJob job) {
    const QUuid id = job.id;
    // Becomes null if the manager is destroyed while this coroutine is suspended.
    const QPointer<QueueManager> self(this);
    const double totalDuration = job.totalDuration();
    QStringList segments;
    // Segments keep the job's clip order, and that order is what ffmpeg receives.
    for (const DJIClip& clip : job.clips) {
        segments.append(clip.videoFilePath);
    }
    // The cleaned destination is the base for the conflict checks, the sidecar path and the staged
    // file name.
    const QString destination = QDir::cleanPath(job.destinationPathString);

    // The start is read from the first piece's sidecar and dates as the join
    // begins, on the queue's pool: a card reader may be slow to answer.
    QFuture<std::optional<RecordingStartResolver::Resolution>> resolvingStart =
        QtConcurrent::run(&queueWorkPool(), [job, calendar = m_services.calendar()] {
            return resolveJobStart(job, calendar);
        });
    // This may be nullopt when no start could be resolved, and it is passed on as is.
    const std::optional<RecordingStartResolver::Resolution> start = co_await resolvingStart;
    if (!self) {
        co_return JobError(cancelledError());
    }
    const auto [creationTime, timecode] = stampDateAndTimecode(job, start);
    // The applied timecode is stored on the listed job before the join starts.
    updateJob(id, [&timecode](ConversionJob& listed) { listed.appliedTimecode = timecode; });

    const QString tempDirectory = TempDirectoryManager::shared().effectiveTempDirectory();
    const QString outputFolder = QFileInfo(destination).absolutePath();
    // Example: temp on an internal disk and output on a card means different volumes, so the work
    // happens in temp and the output is copied later. When both share a volume, the work happens
    // beside the output instead.
    const bool stagedInTemp = !m_services.volumes.isSameVolume(tempDirectory, outputFolder);
    const QString workFolder = stagedInTemp ? tempDirectory : outputFolder;

    // From here on every refusal must remove this folder, which is what refuse does.
    const auto made = OutputPublication::makeStagingDirectory(workFolder);
    if (!made.ok()) {
        co_return JobError(made.error());
    }
    const QString stagingFolder = made.value();
    // The staged file takes the destination's name. For example, a destination of /out/Trip.mp4
    // gives <stagingFolder>/Trip.mp4.
    const QString staged = QDir(stagingFolder).filePath(QFileInfo(destination).fileName());
    // Captures stagingFolder by reference. This works because it is a local in the coroutine
    // frame, which lives as long as the coroutine.
    auto refuse = [&stagingFolder](JobError error) {
        OutputPublication::removeItem(stagingFolder);
        return Result<QStringList, JobError>(std::move(error));
    };

    // Checked before ffmpeg runs, so no join is spent on a name that is already taken.
    if (const auto free = OutputPublication::ensureNoConflict(destination); !free.ok()) {
        co_return refuse(toJobError(free.error()));
    }
    // The sidecar's name is checked only for jobs that carry telemetry.
    if (QueueJobRules::hasTelemetry(job)) {
        const auto free =
            OutputPublication::ensureNoConflict(QueueJobRules::sidecarPath(destination));
        if (!free.ok()) {
            co_return refuse(toJobError(free.error()));
        }
    }
    // The sources are looked at now, as the join is about to read them, but
    // not on the GUI thread: a card reader may be slow to answer.
    QFuture<std::optional<QString>> checking =
        QtConcurrent::run(&queueWorkPool(), [job] { return job.firstChangedSource(); });
    const std::optional<QString> changed = co_await checking;
    if (!self) {
        co_return refuse(cancelledError());
    }
    if (changed) {
        log(QStringLiteral("REFUSED: ") + *changed +
            QStringLiteral(" changed since it was queued — not joining stale/mismatched source"));
        co_return refuse(FFmpegWrapper::FFmpegError::sourceIdentityChanged(*changed));
    }
    // Stop is final: once the job is cancelled no ffmpeg starts for it, nor
    // once the application quits.
    if (!isCurrentActiveJob(id) || m_isQuitting) {
        co_return refuse(cancelledError());
    }

    // Each join attempt gets a fresh number, so a retried job's ticket never equals one from its
    // earlier run.
    const RelayTicket ticket{id, ++m_joinAttempts};
    m_activeRelay = ticket;
    // The progress weight is 0.5 when a copy will follow the join, and 1.0 when the join is the
    // whole job.
    const JoinRelays relays =
        makeJoinRelays(ticket, stagedInTemp ? 0.5 : 1.0, totalDuration, staged);
    // Telemetry is preserved only when the first clip is GoPro. The isEmpty test keeps first()
    // from being called on an empty list.
    const bool preserveTelemetry =
        !job.clips.isEmpty() && job.clips.first().family == DJIFilenameParser::CameraFamily::goPro;
    // Temporaries stay out of co_await expressions: the compiler mishandles them.
    auto joining =
        m_ffmpeg.join(segments, staged, creationTime, timecode, preserveTelemetry,
                      job.expectedFrameCount(), true, relays.progress, relays.log, relays.metrics);
    auto joined = co_await joining;
    if (!self) {
        co_return refuse(cancelledError()); // the staged output goes with its folder
    }
    // A join failure is passed on as it is, after the staging folder has been removed.
    if (!joined.ok()) {
        co_return refuse(std::move(joined).error());
    }
    if (!isCurrentActiveJob(id)) {
        co_return refuse(cancelledError()); // stopped before anything was published
    }
    // From here the staging folder belongs to publishJoinedOutput, which removes it on every
    // return path.
    auto publishing =
        publishJoinedOutput(job, staged, stagingFolder, stagedInTemp, relays.copyProgress);
    co_return co_await publishing;
}

// Moves the staged join into place, records it on the job, stores the queue and then stitches the
// sidecar. Once the video is published and stored, a destroyed manager still yields the
// destination rather than an error.
QCoro::Task<Result<QStringList, QueueManager::JobError>>
QueueManager::publishJoinedOutput(ConversionJob job, QString staged, QString stagingFolder,
                                  bool stagedInTemp, std::function<void(double)> copyProgress) {
    const QUuid id = job.id;
    const QPointer<QueueManager> self(this);
    const QString destination = QDir::cleanPath(job.destinationPathString);
    // The job is flagged as finishing before publication begins.
    updateJob(id, [](ConversionJob& listed) { listed.isFinishing = true; });

    // Starts as success, and one of the two branches below always replaces it.
    Result<Done, OutputPublication::Failure> published = Done{};
    // Same volume: the staged file is published straight to the destination.
    if (!stagedInTemp) {
        auto publishing = publishInBackground(staged, destination);
        published = co_await publishing;
    } else {
        log(QStringLiteral("Moving joined file to destination → ") +
            QFileInfo(destination).fileName());
        // Across volumes: the file is copied on the pool, and copy progress goes through the job's
        // relay.
        auto copying = publishByCopyInBackground(staged, destination, copyProgress);
        published = co_await copying;
    }
    if (!self) {
        OutputPublication::removeItem(stagingFolder);
        co_return JobError(cancelledError());
    }
    if (!published.ok()) {
        OutputPublication::removeItem(stagingFolder);
        co_return toJobError(published.error());
    }
    // The output URL is recorded before the save that follows, so the stored queue names it.
    updateJob(id, [&destination](ConversionJob& listed) {
        listed.setActualOutputURLs({QUrl::fromLocalFile(destination)});
    });
    // Stored before the job goes on: a kill during stitching or verification
    // must find the published output recorded, never a pending job whose
    // name is now taken. The wait runs on the queue's pool, not here.
    requestSave();
    // The store's writer is captured, and waitForIdle blocks a pool thread, not the manager's
    // thread.
    QFuture<void> stored =
        QtConcurrent::run(&queueWorkPool(), [writer = m_store.writer()] { writer->waitForIdle(); });
    co_await stored;
    // By this point the video is published and stored, so the destination is returned, not an
    // error.
    if (!self) {
        OutputPublication::removeItem(stagingFolder);
        co_return QStringList{destination};
    }
    // A copy that has begun runs to its end, but a job stopped meanwhile gets
    // no sidecar: its step ends here with the video in place.
    if (isCurrentActiveJob(id)) {
        auto stitching = stitchTelemetry(job);
        const auto stitched = co_await stitching;
        if (!self) {
            OutputPublication::removeItem(stagingFolder);
            co_return QStringList{destination};
        }
        // stitchTelemetry fails only on a name conflict. Its other troubles are logged and end in
        // Done.
        if (!stitched.ok()) {
            OutputPublication::removeItem(stagingFolder);
            co_return JobError(stitched.error());
        }
    }
    OutputPublication::removeItem(stagingFolder);
    co_return QStringList{destination};
}

// Runs on a pool thread with no manager. It checks for a conflict, stages beside the destination
// and copies the file in 8 MiB chunks. It then fsyncs and closes, publishes, and finally deletes
// the source.
Result<Done, OutputPublication::Failure>
QueueManager::publishByCopy(const QString& source, const QString& destination,
                            const std::function<void(double)>& progress) {
    using Failure = OutputPublication::Failure;
    if (const auto free = OutputPublication::ensureNoConflict(destination); !free.ok()) {
        return free.error();
    }
    // The staging folder sits in the destination's own folder, so the final publish stays within
    // one directory.
    const auto made =
        OutputPublication::makeStagingDirectory(QFileInfo(destination).absolutePath());
    if (!made.ok()) {
        return Failure(made.error());
    }
    const QString stagingFolder = made.value();
    const QString stagedCopy = QDir(stagingFolder).filePath(QFileInfo(destination).fileName());
    // An empty std::function is skipped rather than called.
    auto report = [&progress](double fraction) {
        if (progress) {
            progress(fraction);
        }
    };

    int in = -1;
    int out = -1;
    // Closes whichever descriptors are open and removes the staging folder with any partial copy.
    // It then turns the errno value into a PosixError.
    auto fail = [&](int code) {
        if (in >= 0) {
            ::close(in);
        }
        if (out >= 0) {
            ::close(out);
        }
        OutputPublication::removeItem(stagingFolder);
        return Failure(PosixError::fromErrno(code));
    };

    in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return fail(errno);
    }
    struct stat status {};
    // When fstat fails, size is 0 and no fractions are reported.
    const qint64 size = ::fstat(in, &status) == 0 ? qint64(status.st_size) : 0;
    // O_EXCL makes open fail if the staged name already exists. The 0666 mode is further reduced
    // by the umask.
    out = ::open(QFile::encodeName(stagedCopy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 0666);
    if (out < 0) {
        return fail(errno);
    }
    // Without a size there is no fraction to report: only the end is.
    if (size > 0) {
        report(0.0);
    }
    constexpr qint64 chunk = 8 * 1024 * 1024;
    QByteArray buffer(chunk, Qt::Uninitialized);
    qint64 copied = 0;
    while (true) {
        // Short reads are fine here, because the loop continues until read returns 0.
        const ssize_t got = ::read(in, buffer.data(), size_t(chunk));
        if (got < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        if (got == 0) {
            break;
        }
        // writeAll returns a non-zero errno value when it fails.
        if (const int error = PosixFile::writeAll(out, buffer.constData(), got)) {
            return fail(error);
        }
        copied += got;
        if (size > 0) {
            // Example: a 20 MiB file reports 0.4, then 0.8, then 1.0. The min caps the fraction if
            // the file has grown since fstat.
            report(std::min(1.0, double(copied) / double(size)));
        }
    }
    // The data reaches the disk before the name becomes visible at the destination.
    if (::fsync(out) != 0) {
        return fail(errno);
    }
    ::close(in);
    in = -1;
    // out is cleared first so that fail does not close it a second time.
    if (::close(out) != 0) {
        out = -1;
        return fail(errno);
    }
    out = -1;
    const auto published = OutputPublication::publish(stagedCopy, destination);
    if (!published.ok()) {
        OutputPublication::removeItem(stagingFolder);
        return published.error();
    }
    // The joined file in the temporary staging folder, never a recording's piece.
    QFile::remove(source);
    // 1.0 is reported even when the size was unknown.
    report(1.0);
    OutputPublication::removeItem(stagingFolder);
    return Done{};
}

// Runs publishByCopy on the queue pool, with copies of all three arguments.
QCoro::Task<Result<Done, OutputPublication::Failure>>
QueueManager::publishByCopyInBackground(QString source, QString destination,
                                        std::function<void(double)> progress) {
    QFuture<Result<Done, OutputPublication::Failure>> copy =
        QtConcurrent::run(&queueWorkPool(), [source, destination, progress] {
            return publishByCopy(source, destination, progress);
        });
    co_return co_await copy;
}

QCoro::Task<Result<Done, OutputPublication::Conflict>>
QueueManager::stitchTelemetry(ConversionJob job) {
    // Pairs each video with its optional SRT, in clip order.
    QList<SRTStitcher::Piece> pieces;
    bool anySidecar = false;
    for (const DJIClip& clip : job.clips) {
        pieces.append(SRTStitcher::Piece{clip.videoFilePath, clip.srtFilePath});
        anySidecar = anySidecar || clip.srtFilePath.has_value();
    }
    // Nothing to stitch when no clip has a sidecar.
    if (!anySidecar) {
        co_return Done{};
    }
    log(QStringLiteral("Stitching telemetry (.SRT) for ") + job.outputFileName() +
        QStringLiteral("…"));
    const auto relay = makeJobLogRelay(job.id);
    const QPointer<QueueManager> self(this);
    QFuture<Result<std::optional<QString>, StreamParameterGuard::GuardError>> stitch =
        QtConcurrent::run(&queueWorkPool(),
                          [pieces, relay] { return SRTStitcher::stitchSidecars(pieces, relay); });
    auto stitched = co_await stitch;
    // The manager is gone, but the video is already in place, so this ends quietly.
    if (!self) {
        co_return Done{};
    }
    // Only logs the reason, so a telemetry failure never fails the job.
    auto skip = [this](const QString& reason) {
        log(QStringLiteral("SRT stitch skipped (telemetry only, video unaffected): ") + reason);
    };
    if (!stitched.ok()) {
        skip(stitched.error().message());
        co_return Done{};
    }
    // The stitcher returned no text, meaning no sidecar could be read.
    if (!stitched.value()) {
        co_return Done{}; // no readable sidecar; the stitcher said so
    }

    // The sidecar path is derived from the cleaned destination, matching the name that runJoin
    // checked.
    const QString sidecar = QueueJobRules::sidecarPath(QDir::cleanPath(job.destinationPathString));
    const auto made = OutputPublication::makeStagingDirectory(QFileInfo(sidecar).absolutePath());
    if (!made.ok()) {
        skip(made.error().message());
        co_return Done{};
    }
    const QString stagingFolder = made.value();
    const QString staged = QDir(stagingFolder).filePath(QFileInfo(sidecar).fileName());
    // QSaveFile writes to a temporary file and commit renames it. A short write also counts as a
    // failure.
    QSaveFile file(staged);
    const QByteArray bytes = stitched.value()->toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        skip(file.errorString());
        OutputPublication::removeItem(stagingFolder);
        co_return Done{};
    }
    // The staging folder is removed whatever the publication's result.
    const auto published = OutputPublication::publish(staged, sidecar);
    OutputPublication::removeItem(stagingFolder);
    if (!published.ok()) {
        // A Conflict is the one failure returned to the caller. Any other failure is read as a
        // PosixError and skipped.
        if (const auto* conflict = std::get_if<OutputPublication::Conflict>(&published.error())) {
            co_return *conflict;
        }
        skip(std::get<PosixError>(published.error()).message());
        co_return Done{};
    }
    log(QStringLiteral("SRT sidecar written: ") + QFileInfo(sidecar).fileName());
    co_return Done{};
}
