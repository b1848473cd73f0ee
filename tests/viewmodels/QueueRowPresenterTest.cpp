/*
 * Checks the queue-row presenter's functions against hand-built conversion jobs: the status word
 * and its weight, the help text, the progress bar, the row's column, the speed and time-left texts
 * and the meta line. Each job starts from jobWith, and cases then flip single flags such as
 * isFinishing or the watch-admission marks. Table cases run under SCOPED_TRACE so a failure names
 * its case. Only the meta-line test touches disk, through a temporary directory.
 */
#include "Views/Models/QueueRowPresenter.h"

#include "RecordingFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

using namespace QueueRowPresenter;
using Verification = VerificationStatus;

// Clips come from ViewModelTest::clip, so each lasts 30000/1000 = 30 s and is named DJI_0, DJI_1
// and so on. A clipCount of 0 gives an empty clip list, which the status and meta-line cases use.
ConversionJob jobWith(JobStatus status,
                      VerificationStatus verification = Verification::unverified(),
                      int clipCount = 2) {
    ConversionJob job;
    job.status = std::move(status);
    job.verificationStatus = std::move(verification);
    for (int i = 0; i < clipCount; ++i)
        job.clips.append(ViewModelTest::clip(QStringLiteral("DJI_%1").arg(i)));
    return job;
}

TEST(QueueRowPresenter, StatusTextFollowsStatusVerificationAndAdmissionMarks) {
    struct Case {
        const char* name;
        ConversionJob job;
        const char* text;
        bool semibold;
    };
    ConversionJob deep = jobWith(JobStatus::completed(), Verification::verifying());
    deep.isDeepVerifying = true;
    ConversionJob finishing = jobWith(JobStatus::active());
    finishing.isFinishing = true;
    ConversionJob waiting = jobWith(JobStatus::completed());
    waiting.watchAdmissionPending = true;
    ConversionJob held = jobWith(JobStatus::pending());
    held.watchAdmissionRequiresStart = true;
    // Setting both admission marks to false explicitly must read the same as leaving them unset.
    ConversionJob notHeld = jobWith(JobStatus::pending());
    notHeld.watchAdmissionPending = false;
    notHeld.watchAdmissionRequiresStart = false;
    ConversionJob finishingWhileVerifying = jobWith(JobStatus::active(), Verification::verifying());
    finishingWhileVerifying.isFinishing = true;

    // The rows pin the precedence. The watch-admission wait outranks even a completed status, and
    // verifying outranks finishing. A completed job reads Done whatever its verification result.
    // An active job says Processing for exactly one clip and Joining otherwise, zero clips
    // included. Only the pending rows, held or not, use regular weight.
    const Case cases[] = {
        {"pending", jobWith(JobStatus::pending()), "Queued", false},
        {"stored false marks", notHeld, "Queued", false},
        {"held", held, "Held — choose Start", false},
        {"waiting wins over status", waiting, "Waiting for history storage", true},
        {"preparing", jobWith(JobStatus::preparing()), "Preparing…", true},
        {"one clip", jobWith(JobStatus::active(), Verification::unverified(), 1), "Processing…",
         true},
        {"two clips", jobWith(JobStatus::active()), "Joining…", true},
        {"no clips", jobWith(JobStatus::active(), Verification::unverified(), 0), "Joining…", true},
        {"finishing", finishing, "Finishing…", true},
        {"verifying wins over finishing", finishingWhileVerifying, "Verifying…", true},
        {"byte-exact", deep, "Verifying (byte-exact)…", true},
        {"done", jobWith(JobStatus::completed(), Verification::failed("bad")), "Done", true},
        {"stopped", jobWith(JobStatus::cancelled()), "Stopped", true},
        {"failed", jobWith(JobStatus::failed("disk full")), "Failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusText(c.job), QString::fromUtf8(c.text));
        EXPECT_EQ(statusIsSemibold(c.job), c.semibold);
    }
}

TEST(QueueRowPresenter, HelpExplainsAHeldJobUnlessItCarriesAnAdmissionError) {
    ConversionJob job = jobWith(JobStatus::pending());
    // A plain pending job has no help. The fixed hint appears once the job needs a manual Start,
    // and a non-empty admission error then replaces the hint word for word.
    EXPECT_EQ(statusHelp(job), QString());
    job.watchAdmissionRequiresStart = true;
    EXPECT_EQ(statusHelp(job),
              QStringLiteral("Watch disabled or removed. Choose Start after storage recovery."));
    job.watchAdmissionError = QStringLiteral("history.json is read-only");
    EXPECT_EQ(statusHelp(job), QStringLiteral("history.json is read-only"));
}

TEST(QueueRowPresenter, BarSplitsJoiningAndVerificationAndFillsByVerification) {
    struct Case {
        const char* name;
        ConversionJob job;
        std::optional<Bar> bar;
    };
    ConversionJob running = jobWith(JobStatus::active());
    running.progress = 0.5;
    ConversionJob stopped = jobWith(JobStatus::cancelled());
    stopped.progress = 0.4;
    ConversionJob hashing = jobWith(JobStatus::completed(), Verification::verifying());
    hashing.isDeepVerifying = true;
    hashing.verificationProgress = 0.5;
    ConversionJob failed = jobWith(JobStatus::failed("x"));
    failed.progress = 0.2;

    // The fractions fit joining filling 85% of the bar and verification the last 15%: 0.5 × 0.85 =
    // 0.425, 0.4 × 0.85 = 0.34, and 0.85 + 0.5 × 0.15 = 0.925. Completed jobs sit at 1.0, and only
    // the verification result changes their fill. A failed job is full and in the failed fill
    // whatever its progress, and a pending job has no bar.
    const Case cases[] = {
        {"pending", jobWith(JobStatus::pending()), std::nullopt},
        {"running", running, Bar{0.425, BarFill::running}},
        {"stopped keeps its place", stopped, Bar{0.34, BarFill::running}},
        {"verifying", hashing, Bar{0.925, BarFill::running}},
        {"done unverified", jobWith(JobStatus::completed()), Bar{1.0, BarFill::running}},
        {"done verified", jobWith(JobStatus::completed(), Verification::verified()),
         Bar{1.0, BarFill::done}},
        {"done warned", jobWith(JobStatus::completed(), Verification::warning("w")),
         Bar{1.0, BarFill::done}},
        {"done failed verification", jobWith(JobStatus::completed(), Verification::failed("f")),
         Bar{1.0, BarFill::failed}},
        {"failed", failed, Bar{1.0, BarFill::failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bar> got = bar(c.job);
        // Checked first so that a missing bar fails the case instead of dereferencing an empty
        // optional.
        ASSERT_EQ(got.has_value(), c.bar.has_value());
        if (got) {
            EXPECT_NEAR(got->fraction, c.bar->fraction, 1e-9);
            EXPECT_EQ(got->fill, c.bar->fill);
        }
    }
}

TEST(QueueRowPresenter, OnlyTheCurrentRunningJobHasALiveLine) {
    const ConversionJob active = jobWith(JobStatus::active());
    const ConversionJob preparing = jobWith(JobStatus::preparing());
    // The live line needs a running status, active or preparing, and a current id equal to this
    // job's. Any other id, or none, leaves the column empty, while completed and pending jobs show
    // the meta line.
    EXPECT_EQ(column(active, active.id), Column::progressLine);
    EXPECT_EQ(column(preparing, preparing.id), Column::progressLine);
    EXPECT_EQ(column(active, preparing.id), Column::nothing);
    EXPECT_EQ(column(active, std::nullopt), Column::nothing);
    const ConversionJob done = jobWith(JobStatus::completed());
    EXPECT_EQ(column(done, done.id), Column::metaLine);
    EXPECT_EQ(column(jobWith(JobStatus::pending()), std::nullopt), Column::metaLine);
}

TEST(QueueRowPresenter, SpeedTextPrefersTheToolsFigure) {
    ProgressMetrics metrics;
    // No metrics, or metrics with neither figure, give no text. fps shows one decimal, so 29.97
    // reads 30.0. Once the tool's speed string is set it wins, with its x turned into ×.
    EXPECT_EQ(speedText(std::nullopt), std::nullopt);
    EXPECT_EQ(speedText(metrics), std::nullopt);
    metrics.fps = 29.97;
    EXPECT_EQ(speedText(metrics), QStringLiteral("30.0 fps"));
    metrics.speed = QStringLiteral("2.5x");
    EXPECT_EQ(speedText(metrics), QStringLiteral("2.5×"));
}

TEST(QueueRowPresenter, TimeLeftSwitchesFromTheEstimateToTheJobsOwnRate) {
    // A fixed UTC instant keeps the arithmetic off the machine clock. The rate path is elapsed /
    // progress × (1 − progress), so 100 / 0.25 × 0.75 = 300 s, shown as ~5:00. At 0.05 progress,
    // or with startedAt missing or in the future, the estimate's 720 s shows in whole minutes
    // instead.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    ConversionEstimate estimate;
    estimate.estimatedSeconds = 12 * 60;
    ConversionJob job = jobWith(JobStatus::active());
    job.startedAt = now.addSecs(-100);

    job.progress = 0.25; // 100 s for a quarter: 300 s to go
    EXPECT_EQ(timeLeftText(job, estimate, now), QStringLiteral("~5:00 left"));
    job.progress = 0.05; // not past a twentieth yet
    EXPECT_EQ(timeLeftText(job, estimate, now), QStringLiteral("~12 min left"));
    EXPECT_EQ(timeLeftText(job, std::nullopt, now), std::nullopt);
    job.progress = 0.5;
    job.startedAt.reset();
    EXPECT_EQ(timeLeftText(job, estimate, now), QStringLiteral("~12 min left"));
    job.startedAt = now.addSecs(5); // a clock that went back
    EXPECT_EQ(timeLeftText(job, estimate, now), QStringLiteral("~12 min left"));
    job.startedAt = now.addSecs(-100);
    job.progress = 1.5; // an overshoot never reads as negative time
    // Here the rate path applies, so it needs no estimate.
    EXPECT_EQ(timeLeftText(job, std::nullopt, now), QStringLiteral("~0:00 left"));
}

TEST(QueueRowPresenter, MetaLineCountsClipsAndReadsSizesFromDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two clips share one 3 MiB file and one points nowhere. The missing file adds no size, giving
    // 6 MB, while all three 30 s clips still sum to 1:30.
    ConversionJob job = jobWith(JobStatus::pending(), Verification::unverified(), 3);
    QFile file(dir.filePath(QStringLiteral("a.MP4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3 * 1024 * 1024, 'x'));
    file.close();
    job.clips[0].videoFilePath = file.fileName();
    job.clips[1].videoFilePath = dir.filePath(QStringLiteral("missing.MP4"));
    job.clips[2].videoFilePath = file.fileName();

    EXPECT_EQ(metaLine(job), (MetaLine{"3 files", "1:30", "6 MB"}));
    // One clip replaces the count with SINGLE. An empty job still yields zero-valued texts, not
    // blanks.
    job.clips.resize(1);
    EXPECT_EQ(metaLine(job).count, QStringLiteral("SINGLE"));
    job.clips.clear();
    EXPECT_EQ(metaLine(job), (MetaLine{"0 files", "0:00", "0 MB"}));
}

} // namespace
