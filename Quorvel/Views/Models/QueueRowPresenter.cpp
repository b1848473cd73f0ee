/*
 * Derives a queue row's bar, status texts, progress column and meta line from a ConversionJob and
 * what the queue publishes: metrics, estimate and current job id. Every function reads only its
 * arguments, except that metaLine calls each clip's fileSize(). The bar gives its first 85% to the
 * join and the last 15% to verification. The status text checks the admission marks before the run
 * state.
 */
#include "Views/Models/QueueRowPresenter.h"

#include "Queue/DurationText.h"
#include "Views/Models/RowFormatting.h"

namespace QueueRowPresenter {

namespace {

using Status = JobStatus::Type;
using Verification = VerificationStatus::Type;

// An unknown flag counts as not set.
bool isSet(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

} // namespace

std::optional<Bar> bar(const ConversionJob& job) {
    const Status status = job.status.type();
    if (status == Status::pending)
        return std::nullopt;
    if (status == Status::failed)
        return Bar{1.0, BarFill::failed};

    const Verification verification = job.verificationStatus.type();
    // The join fills the bar up to 0.85; for example, progress 0.5 gives 0.425.
    double fraction = 0.85 * job.progress;
    if (verification == Verification::verifying)
        fraction = 0.85 + 0.15 * job.verificationProgress;
    else if (status == Status::completed)
        fraction = 1.0;

    BarFill fill = BarFill::running;
    // The fill follows verification only, so a completed but unverified job keeps the running
    // fill, and a failed verification turns the bar to the failed fill.
    if (verification == Verification::warning || verification == Verification::verified)
        fill = BarFill::done;
    else if (verification == Verification::failed)
        fill = BarFill::failed;
    return Bar{fraction, fill};
}

QString statusText(const ConversionJob& job) {
    // The pending mark is checked before the held mark, so a job carrying both reads "Waiting for
    // history storage".
    if (isSet(job.watchAdmissionPending))
        return QStringLiteral("Waiting for history storage");
    if (isSet(job.watchAdmissionRequiresStart))
        return QStringLiteral("Held — choose Start");

    const Status status = job.status.type();
    const bool verifying = job.verificationStatus.type() == Verification::verifying;
    switch (status) {
    case Status::pending:
        return QStringLiteral("Queued");
    case Status::preparing:
        return QStringLiteral("Preparing…");
    case Status::active:
    case Status::completed:
        // Verifying wins over both active and completed, so a completed job shows a verifying text
        // until verification ends.
        if (verifying)
            return job.isDeepVerifying ? QStringLiteral("Verifying (byte-exact)…")
                                       : QStringLiteral("Verifying…");
        if (status == Status::completed)
            return QStringLiteral("Done");
        if (job.isFinishing)
            return QStringLiteral("Finishing…");
        // One clip is processed, and more than one are joined.
        return job.clips.size() == 1 ? QStringLiteral("Processing…") : QStringLiteral("Joining…");
    case Status::cancelled:
        return QStringLiteral("Stopped");
    case Status::failed:
        return QStringLiteral("Failed");
    }
    return {};
}

bool statusIsSemibold(const ConversionJob& job) {
    return job.status.type() != Status::pending;
}

QString statusHelp(const ConversionJob& job) {
    // An error text wins over the held hint even when both are set.
    if (job.watchAdmissionError)
        return *job.watchAdmissionError;
    if (isSet(job.watchAdmissionRequiresStart))
        return QStringLiteral("Watch disabled or removed. Choose Start after storage recovery.");
    return {};
}

Column column(const ConversionJob& job, const std::optional<QUuid>& currentJobId) {
    const Status status = job.status.type();
    // Only preparing and active jobs can show progress; every other status gets the meta line.
    if (status != Status::preparing && status != Status::active)
        return Column::metaLine;
    // Only the queue's current job shows the progress line. An empty current id never equals the
    // job's id, so then nothing is shown.
    return currentJobId == job.id ? Column::progressLine : Column::nothing;
}

std::optional<QString> speedText(const std::optional<ProgressMetrics>& metrics) {
    if (!metrics)
        return std::nullopt;
    QString text;
    if (metrics->speed)
        text = *metrics->speed;
    else if (metrics->fps)
        text = QString::asprintf("%.1f fps", *metrics->fps);
    else
        return std::nullopt;
    // Every x is replaced, so "1.8x" becomes "1.8×".
    return text.replace(QLatin1Char('x'), QStringLiteral("×"));
}

std::optional<QString> timeLeftText(const ConversionJob& job,
                                    const std::optional<ConversionEstimate>& estimate,
                                    const QDateTime& now) {
    const double p = job.progress;
    // Projects the total time as elapsed / progress. For example, 60 s at progress 0.25 gives 240
    // s in all, so 180 s are left.
    if (p > 0.05 && job.startedAt) {
        const double elapsed = double(job.startedAt->msecsTo(now)) / 1000.0;
        // A start time at or after now skips the projection and falls back to the estimate.
        if (elapsed > 0) {
            // Clamped, so progress above 1 cannot give a negative time.
            const double remaining = std::max(0.0, elapsed / p - elapsed);
            return QStringLiteral("~") + formatElapsed(remaining) + QStringLiteral(" left");
        }
    }
    if (estimate)
        return formatEstimate(estimate->estimatedSeconds) + QStringLiteral(" left");
    return std::nullopt;
}

MetaLine metaLine(const ConversionJob& job) {
    qint64 bytes = 0;
    for (const DJIClip& clip : job.clips)
        bytes += clip.fileSize();
    // One clip reads "SINGLE"; zero clips read "0 files".
    const QString count = job.clips.size() == 1
                              ? QStringLiteral("SINGLE")
                              : QString::asprintf("%lld files", qlonglong(job.clips.size()));
    return {count, RowFormatting::formatDuration(job.totalDuration()),
            RowFormatting::formatBytes(bytes)};
}

} // namespace QueueRowPresenter
