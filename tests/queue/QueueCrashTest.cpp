/*
 * Runs the headless queue program as a child process over a stored one-job queue, stops it partway
 * through with SIGKILL or SIGTERM, then reopens the stored queue and inspects the output folder.
 * Headless owns the child, gathers its standard output into one string that waitFor() scans, and
 * points its TMPDIR at a folder the test can check. A ToolStandIn folder, passed as the second
 * argument, slows ffmpeg or stalls ffprobe so that the kill lands in the join or in the
 * verification.
 */
#include "QueueRunSupport.h"

#include "../media/ToolStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace QueueTest;
using namespace QueueRun;
using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using QuorvelTest::ToolStandIn;

namespace {

// The headless queue over a storage folder, its console read as it runs.
struct Headless {
    QProcess process;
    QString output;
    // A killed queue cannot clean up its temporary files: they land here.
    QTemporaryDir temp;

    // The tools folder is appended only when given; otherwise the child gets the storage folder
    // alone, as in each test's second run.
    void start(const QString& storage, const QString& tools = {}) {
        QStringList args{storage};
        if (!tools.isEmpty()) {
            args << tools;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        process.setProcessEnvironment(environment);
        // Standard input comes from the null device and errors pass straight to the test's own
        // stream, so output holds standard output alone.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUORVEL_QUEUE_HEADLESS), args);
        ASSERT_TRUE(process.waitForStarted());
    }
    // Reads the console until a line matches; the match, or nothing on a time-out.
    QRegularExpressionMatch waitFor(const QRegularExpression& pattern) {
        QElapsedTimer clock;
        clock.start();
        // The whole accumulated text is matched each round, so a line that arrived split across
        // two reads still matches. Each round waits at most 100 ms for more data, within 20
        // seconds overall.
        while (clock.elapsed() < 20000) {
            const auto match = pattern.match(output);
            if (match.hasMatch()) {
                return match;
            }
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return {};
    }
    bool finish() {
        // Only an exit within 60 seconds, normal and with code 0, counts. The last output is read
        // after the exit so that failure messages carry all of it.
        const bool ended = process.waitForFinished(60000);
        output += QString::fromUtf8(process.readAllStandardOutput());
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

QJsonObject savedJob(const Fixture& f) {
    // The queue file is a JSON array of jobs; these tests store a single one, so the first entry
    // is the job.
    return QJsonDocument::fromJson(readFile(f.queueFile())).array().first().toObject();
}

// A stored queue of one job over a fresh clip of the card, its output in `out`.
void queueOneClip(const Fixture& f, MediaFixture& card, const QString& out, const QString& name,
                  const ClipSpec& spec = {}) {
    auto queue = f.open();
    queue->addJob(clipJob(card, QStringLiteral("DCIM/100MEDIA/DJI_0001.MP4"), out, name, spec));
}

} // namespace

TEST(QueueCrash, AJoinKilledMidwayLeavesNothingAtTheOutputAndRunsAgain) {
    MediaFixture card;
    ClipSpec longer;
    longer.seconds = 4.0;
    Fixture f;
    const QString out = card.makeFolder(QStringLiteral("out"));
    queueOneClip(f, card, out, QStringLiteral("interrupted"), longer);
    const QString destination = out + QStringLiteral("/interrupted.mp4");

    // ffmpeg reads its input at the speed of playback, so the join is
    // still writing when the queue dies.
    ToolStandIn slow(QStringLiteral("ffmpeg"), "exec /usr/bin/ffmpeg -re \"$@\"\n");
    Headless first;
    first.start(f.storage(), slow.path(QString()));
    // The queue prints the join tool's process id as "PID: n"; group 1 captures that number.
    const auto started = first.waitFor(QRegularExpression(QStringLiteral("PID: (\\d+)")));
    ASSERT_TRUE(started.hasMatch()) << first.output.toStdString();
    // With the 4-second clip read at playback speed, one second in the join is only partway
    // through.
    QThread::msleep(1000);
    ::kill(pid_t(first.process.processId()), SIGKILL);
    ::kill(pid_t(started.captured(1).toLongLong()), SIGKILL); // its orphaned ffmpeg
    // Both the queue and its orphaned ffmpeg were killed outright, so the queue must show as a
    // crash, not a normal quit.
    ASSERT_TRUE(first.process.waitForFinished(10000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::CrashExit);

    EXPECT_FALSE(QFileInfo::exists(destination)) << "no partial file under the output's name";
    EXPECT_EQ(visibleFiles(out), QStringList());
    // What the killed join left is hidden in its staging folder; nothing
    // removes such a folder later, and it never blocks a name.
    EXPECT_EQ(stagingFolders(out).size(), 1);
    {
        // Reopening reads the stored queue: the interrupted job is back at pending with no
        // progress.
        const auto restored = f.open();
        ASSERT_EQ(restored->jobs().size(), 1);
        EXPECT_EQ(restored->jobs().first().status, JobStatus::pending());
        EXPECT_EQ(restored->jobs().first().progress, 0.0);
    }

    Headless second;
    second.start(f.storage());
    ASSERT_TRUE(second.finish()) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("SUCCESS: interrupted.mp4")) << second.output.toStdString();
    EXPECT_EQ(visibleFiles(out), QStringList{"interrupted.mp4"});
    const QJsonObject job = savedJob(f);
    EXPECT_EQ(job["status"].toObject()["type"].toString(), "completed");
    EXPECT_EQ(job["verificationStatus"].toObject()["type"].toString(), "verified");
    EXPECT_EQ(job["actualOutputPathStrings"].toArray().first().toString(), destination);
}

TEST(QueueCrash, QuittingMidJoinEndsTheToolAndKeepsTheJobForNextTime) {
    MediaFixture card;
    ClipSpec longer;
    longer.seconds = 4.0;
    Fixture f;
    const QString out = card.makeFolder(QStringLiteral("out"));
    queueOneClip(f, card, out, QStringLiteral("quit"), longer);
    ToolStandIn slow(QStringLiteral("ffmpeg"), "exec /usr/bin/ffmpeg -re \"$@\"\n");
    Headless headless;
    headless.start(f.storage(), slow.path(QString()));
    const auto started = headless.waitFor(QRegularExpression(QStringLiteral("PID: (\\d+)")));
    ASSERT_TRUE(started.hasMatch()) << headless.output.toStdString();
    const pid_t tool = pid_t(started.captured(1).toLongLong());
    // SIGTERM, unlike SIGKILL above, is handled as a quit: the queue ends the tool itself and
    // exits normally with code 0.
    QThread::msleep(1000);
    ::kill(pid_t(headless.process.processId()), SIGTERM);
    ASSERT_TRUE(headless.finish()) << "a quit is a normal exit: " << headless.output.toStdString();

    // Signal 0 only probes; failing with ESRCH means no such process remains.
    EXPECT_TRUE(::kill(tool, 0) != 0 && errno == ESRCH) << "the join's ffmpeg has ended";
    EXPECT_TRUE(headless.output.contains("Job interrupted by quitting: quit.mp4"))
        << headless.output.toStdString();
    EXPECT_EQ(visibleFiles(out), QStringList()) << "nothing at the output's name";
    EXPECT_TRUE(stagingFolders(out).isEmpty());
    // The folder given as TMPDIR is empty, hidden entries included, so the quitting queue removed
    // its temporary files.
    EXPECT_TRUE(QDir(headless.temp.path())
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                    .isEmpty())
        << "no temporary file left";
    const auto restored = f.open();
    ASSERT_EQ(restored->jobs().size(), 1);
    EXPECT_EQ(restored->jobs().first().status, JobStatus::pending());
    EXPECT_EQ(restored->jobs().first().progress, 0.0);
}

TEST(QueueCrash, AKillDuringVerificationKeepsThePublishedOutputAsCompleted) {
    MediaFixture card;
    Fixture f;
    const QString out = card.makeFolder(QStringLiteral("out"));
    queueOneClip(f, card, out, QStringLiteral("checked"));
    const QString destination = out + QStringLiteral("/checked.mp4");
    // An ffprobe that hangs on the joined output only: verification never ends.
    ToolStandIn slow(QStringLiteral("ffprobe"),
                     "case \"$*\" in *checked.mp4*) exec sleep 30;; esac\n"
                     "exec /usr/bin/ffprobe \"$@\"\n");
    Headless first;
    first.start(f.storage(), slow.path(QString()));
    // The "Auto-verify (fast)" line shows that verification has begun; any ffprobe call naming
    // checked.mp4 now sleeps, while other paths still reach the real ffprobe.
    ASSERT_TRUE(
        first.waitFor(QRegularExpression(QStringLiteral("Auto-verify \\(fast\\)"))).hasMatch())
        << first.output.toStdString();
    ::kill(pid_t(first.process.processId()), SIGKILL);
    ASSERT_TRUE(first.process.waitForFinished(10000));

    // The published file survives the kill under its own name.
    ASSERT_EQ(visibleFiles(out), QStringList{"checked.mp4"});
    {
        const auto restored = f.open();
        ASSERT_EQ(restored->jobs().size(), 1);
        const ConversionJob& job = restored->jobs().first();
        // The restored job is completed but unverified, and the reopened queue logs exactly one
        // line about the interrupted verification.
        EXPECT_EQ(job.status, JobStatus::completed());
        EXPECT_EQ(job.verificationStatus, VerificationStatus::unverified());
        EXPECT_EQ(job.actualOutputPathStrings, QStringList{destination});
        EXPECT_EQ(linesStartingWith(*restored, "Job 'checked.mp4' was interrupted after").size(),
                  1);
    }
    // A run now has nothing to do: no duplicate is written.
    Headless second;
    second.start(f.storage());
    ASSERT_TRUE(second.finish()) << second.output.toStdString();
    // Since the job is already completed, the second run leaves the folder with its one file.
    EXPECT_EQ(visibleFiles(out), QStringList{"checked.mp4"});
}
