/*
 * Tests ToolRun and WorkerPools. ToolRun::run starts one program, captures or hands on its output
 * and reports how it ended. startEach runs several at once under a cap and keeps the requests'
 * order. Every way of stopping a tool must outlast SIGTERM with SIGKILL after the grace period:
 * the direct runner, the probe, the frame grab and the join. In those cases stubbornTool writes
 * the process ids, pidIn reads them back, a StopWhenStarted thread raises the stop once the tool's
 * id appears and records when, and ended() confirms the leftover child is gone.
 */
#include "Media/ToolRun.h"

#include "Core/WorkerPools.h"
#include "Media/BlockingWorkPool.h"
#include "Media/FFmpegWrapper.h"
#include "Media/StreamParameterGuard.h"

#include "JoinTestSupport.h"
#include "MediaFixture.h"
#include "ToolStandIn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#include <signal.h>

using namespace QuorvelTest;

namespace {

// A tool that ignores SIGTERM, and so does the child it leaves running: only
// SIGKILL to its whole process group ends both. It writes both process ids.
QByteArray stubbornTool(const MediaFixture& card) {
    // `trap '' TERM` makes the shell ignore SIGTERM, and the background sleep inherits that. The
    // child's pid ($!) is written before the shell's own ($$), so once tool.pid holds a number
    // both files exist. The loop keeps waiting, because wait returns when a signal interrupts it.
    return QStringLiteral("trap '' TERM\n"
                          "sleep 30 &\n"
                          "echo $! > '%1'\n"
                          "echo $$ > '%2'\n"
                          "while :; do wait; done\n")
        .arg(card.path("child.pid"), card.path("tool.pid"))
        .toUtf8();
}

// A missing, unreadable or still-empty file gives 0, which the polling loops read as "not started
// yet".
qint64 pidIn(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toLongLong() : 0;
}

// Gone, or a zombie left for the system to collect (an orphan's parent is
// not this test).
bool ended(qint64 pid) {
    // Signal 0 only checks that the process exists. ESRCH means it is gone; any other error, such
    // as EPERM, falls through to /proc.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        return true;
    }
    // If the stat entry cannot be opened, the process is treated as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    // The state letter follows ") " after the command name. Searching from the last ')' copes with
    // command names that contain one, and "Z" marks a zombie.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Requests a stop from another thread once the tool has written its id.
class StopWhenStarted {
public:
    // Polls every 20 ms until the tool has written its id, or until the jthread's own stop is
    // requested when this object is destroyed. It then records the moment and raises the stop that
    // the operation under test watches.
    explicit StopWhenStarted(QString pidFile)
        : m_thread([this, pidFile](std::stop_token quit) {
              while (!quit.stop_requested() && pidIn(pidFile) == 0) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              m_stoppedAt = std::chrono::steady_clock::now();
              m_stop.request_stop();
          }) {}
    std::stop_token token() const { return m_stop.get_token(); }
    // Joining first makes m_stoppedAt final before it is read; call it only after the operation
    // has returned.
    std::chrono::steady_clock::time_point stoppedAt() {
        m_thread.join();
        return m_stoppedAt;
    }

private:
    std::stop_source m_stop;
    std::chrono::steady_clock::time_point m_stoppedAt;
    // Declared last, so the thread starts after m_stop and m_stoppedAt exist and is joined first
    // on destruction, before they go away.
    std::jthread m_thread;
};

} // namespace

TEST(ToolRun, CapturesOutputPassesErrorsOnAndReportsHowTheToolEnded) {
    ToolRun::Request request;
    request.program = "/bin/sh";
    // Writes to both streams, reads one line from standard input and exits with 3, so one run
    // covers capture, hand-on, input and exit status.
    request.arguments = {"-c", "printf out; printf err >&2; read line; echo \"[$line]\"; exit 3"};
    request.standardOutput = ToolRun::Capture::memory;
    QByteArray passedOn;
    request.onStandardError = [&passedOn](const QByteArray& chunk) {
        passedOn += chunk;
    };
    qint64 started = 0;
    request.onStarted = [&started](qint64 pid) {
        started = pid;
    };
    const ToolRun::Outcome exited = ToolRun::run(request);
    EXPECT_TRUE(exited.exitedWith(3));
    EXPECT_EQ(exited.standardOutput, "out[]\n"); // standard input is the null device
    EXPECT_EQ(passedOn, "err");
    EXPECT_TRUE(exited.standardError.isEmpty()); // handed on, not kept
    EXPECT_EQ(started, exited.pid);
    EXPECT_FALSE(exited.stopped);

    // The tool kills itself with SIGKILL after writing a megabyte to a private file. It counts as
    // crashed with status -1, yet all 1000000 bytes written before the kill are kept.
    request.standardOutput = ToolRun::Capture::privateFile;
    request.arguments = {"-c", "head -c 1000000 /dev/zero; kill -9 $$"};
    const ToolRun::Outcome crashed = ToolRun::run(request);
    EXPECT_EQ(crashed.end, ToolRun::Outcome::End::crashed);
    EXPECT_EQ(crashed.status(), -1);
    EXPECT_EQ(crashed.standardOutput.size(), 1000000);

    // A program that cannot be started gives failedToStart with a non-empty failure text, not a
    // crash.
    request.program = "/no/such/tool";
    const ToolRun::Outcome missing = ToolRun::run(request);
    EXPECT_EQ(missing.end, ToolRun::Outcome::End::failedToStart);
    EXPECT_FALSE(missing.failure.isEmpty());

    // A stop requested before run() means the tool never starts. Resetting started shows that
    // onStarted is not called.
    std::stop_source before;
    before.request_stop();
    request.program = "/bin/sh";
    request.stop = before.get_token();
    started = 0;
    const ToolRun::Outcome notStarted = ToolRun::run(request);
    EXPECT_EQ(notStarted.end, ToolRun::Outcome::End::notStarted);
    EXPECT_TRUE(notStarted.stopped);
    EXPECT_EQ(started, 0);
}

// Each of six half-second scripts makes its own in.<i> folder, appends how many in.* folders exist
// right then, sleeps, removes its folder and prints its number. The highest count must exceed 1
// but not maxConcurrentRuns. Each output must match its index, and the total must beat 3000 ms,
// the least that six runs one after another would take.
TEST(ToolRun, RunsSideBySideAtMostFourAtOnceAndKeepsTheOrder) {
    MediaFixture card;
    // Each run notes how many runs are inside at once.
    const QString script =
        QStringLiteral("mkdir '%1/in.'$1 && ls '%1' | grep -c '^in\\.' >> '%1/seen'; "
                       "sleep 0.5; rmdir '%1/in.'$1; echo $1")
            .arg(card.root());
    QList<ToolRun::Request> requests;
    for (int i = 0; i < 6; ++i) {
        ToolRun::Request request;
        request.program = "/bin/sh";
        // After the -c script, "sh" becomes $0 and the index becomes $1.
        request.arguments = {"-c", script, "sh", QString::number(i)};
        request.standardOutput = ToolRun::Capture::memory;
        requests.append(request);
    }
    QElapsedTimer clock;
    clock.start();
    const QList<ToolRun::Outcome> outcomes = finish(ToolRun::startEach(requests));
    ASSERT_EQ(outcomes.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(outcomes.at(i).standardOutput, QByteArray::number(i) + "\n");
    }
    QFile seen(card.path("seen"));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    int most = 0;
    // The trailing empty line reads as 0, which does not change the maximum.
    for (const QByteArray& line : seen.readAll().split('\n')) {
        most = std::max(most, line.toInt());
    }
    EXPECT_LE(most, ToolRun::maxConcurrentRuns);
    EXPECT_GT(most, 1);
    EXPECT_LT(clock.elapsed(), 6 * 500); // not one after another
}

// Every way a tool is stopped ends a tool that ignores SIGTERM: it is killed,
// with what it started, once the grace period is over, and reaped.
TEST(ToolRun, AToolThatIgnoresTerminationIsKilledAfterTheGracePeriod) {
    // Each case names the trace, picks which tool the script replaces, and runs one operation that
    // is stopped through the StopWhenStarted it is given.
    struct Case {
        const char* name;
        const char* tool;
        // Runs the operation until it returns; stops it through `stop`.
        std::function<void(const MediaFixture& card, const QString& tool, StopWhenStarted& stop)>
            operate;
    };
    const Case cases[] = {
        {"runner", "ffprobe",
         [](const MediaFixture&, const QString& tool, StopWhenStarted& stop) {
             ToolRun::Request request;
             request.program = tool;
             request.stop = stop.token();
             const ToolRun::Outcome run = ToolRun::run(request);
             EXPECT_TRUE(run.stopped);
             EXPECT_EQ(run.end, ToolRun::Outcome::End::crashed);
             // For a crash, exitCode holds the signal number, here SIGKILL; the probe and join
             // cases report it as exit code 9.
             EXPECT_EQ(run.exitCode, SIGKILL);
         }},
        {"probe", "ffprobe",
         [](const MediaFixture& card, const QString&, StopWhenStarted& stop) {
             const auto probed =
                 StreamParameterGuard::probe(card.path("DJI_0001.MP4"), stop.token());
             ASSERT_FALSE(probed.ok());
             EXPECT_EQ(probed.error().message(), "ffprobe failed: exit code 9 for DJI_0001.MP4");
         }},
        {"frame grab", "ffmpeg",
         [](const MediaFixture& card, const QString&, StopWhenStarted& stop) {
             FFmpegWrapper wrapper;
             EXPECT_TRUE(
                 finish(wrapper.extractFrame(card.path("DJI_0001.MP4"), 0, 320, stop.token()))
                     .isNull());
         }},
        {"join", "ffmpeg",
         [](const MediaFixture& card, const QString&, StopWhenStarted& stop) {
             FFmpegWrapper wrapper;
             // join() takes no stop token, so this callback turns the stop into wrapper.cancel().
             // It is unregistered when it goes out of scope.
             std::stop_callback cancel(stop.token(), [&wrapper] { wrapper.cancel(); });
             Recorder recorder;
             const auto joined =
                 finish(wrapper.join({card.path("DJI_0001.MP4"), card.path("DJI_0002.MP4")},
                                     card.path("out.MP4"), std::nullopt, std::nullopt, false,
                                     std::nullopt, false, {}, recorder.logHandler()));
             deliverPosted();
             ASSERT_FALSE(joined.ok());
             EXPECT_EQ(errorMessage(joined.error()), "Conversion was cancelled");
             EXPECT_TRUE(recorder.logged("FFmpeg exit code: 9 (cancelled)"))
                 << recorder.log.join('\n').toStdString();
             // A cancelled join leaves no partial output file behind.
             EXPECT_FALSE(QFileInfo::exists(card.path("out.MP4")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaFixture card;
        card.makeClip("DJI_0001.MP4");
        card.makeClip("DJI_0002.MP4");
        // Each case gets its own card, its own two clips and its own script installed under the
        // tool's name.
        ToolStandIn tool(c.tool, stubbornTool(card));
        StopWhenStarted stop(card.path("tool.pid"));
        // Only the runner case runs the script by this path; the others reach it through the tool
        // locator.
        c.operate(card, tool.path(QStringLiteral("Helpers/") + c.tool), stop);
        const auto returnedAt = std::chrono::steady_clock::now();
        // The time runs from the stop to the operation's return. It must cover the whole grace
        // period, since SIGTERM is ignored and only the later SIGKILL ends the tool, and it must
        // fall within 4 s after that.
        const auto waited = returnedAt - stop.stoppedAt();
        EXPECT_GE(waited, ToolRun::terminationGrace);
        EXPECT_LT(waited, ToolRun::terminationGrace + std::chrono::seconds(4));

        const qint64 toolPid = pidIn(card.path("tool.pid"));
        ASSERT_GT(toolPid, 0);
        // The tool was this process's child, so ESRCH shows it was reaped, not left as a zombie.
        EXPECT_TRUE(::kill(pid_t(toolPid), 0) != 0 && errno == ESRCH) << "reaped";
        const qint64 childPid = pidIn(card.path("child.pid"));
        ASSERT_GT(childPid, 0);
        // The sleep child has been re-parented, so it may linger briefly as a zombie that this
        // test cannot collect. Polling gives it up to 50 × 20 ms = 1 s.
        for (int i = 0; i < 50 && !ended(childPid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(ended(childPid)) << "what the tool started ends with it";
    }
}

// The program's pool owner: a newer one stands in for the older while it
// lives; its destruction stops the tools still running, waits for the work
// under way and hands the pools back to the older owner.
TEST(WorkerPools, DestructionStopsToolsAndWaitsForWorkUnderWay) {
    // The pool in force before WorkerPools exists, which must be restored after it is destroyed.
    QThreadPool* const outer = &blockingWorkPool();
    std::atomic<bool> blockingDone{false};
    std::atomic<qint64> toolPid{0};
    ToolRun::Outcome outcome;
    QElapsedTimer clock;
    {
        WorkerPools pools;
        ASSERT_EQ(&blockingWorkPool(), &pools.pool(WorkerPools::Pool::blocking));
        ASSERT_NE(&blockingWorkPool(), outer);
        // 300 ms of blocking work that the destructor must wait for.
        pools.pool(WorkerPools::Pool::blocking).start([&blockingDone] {
            QThread::msleep(300);
            blockingDone = true;
        });
        ToolRun::Request request;
        request.program = QStringLiteral("/bin/sleep");
        request.arguments = {QStringLiteral("30")};
        request.onStarted = [&toolPid](qint64 pid) {
            toolPid = pid;
        };
        // The request is copied into the task. outcome is written on a pool thread and read only
        // after the destructor has waited for that thread.
        pools.pool(WorkerPools::Pool::tools).start([&outcome, request] {
            outcome = ToolRun::run(request);
        });
        QElapsedTimer started;
        started.start();
        // Gives the sleep up to 5 s to start and report its pid.
        while (toolPid == 0 && started.elapsed() < 5000) {
            QThread::msleep(5);
        }
        ASSERT_NE(toolPid.load(), 0);
        // Started just before the scope ends, so it times the destructor alone.
        clock.start();
    }
    EXPECT_LT(clock.elapsed(), 5000); // the tool was stopped, not waited out
    EXPECT_TRUE(blockingDone);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.exitedWith(0));
    EXPECT_NE(::kill(pid_t(toolPid.load()), 0), 0); // reaped
    // Destruction hands the pools back to the earlier owner.
    EXPECT_EQ(&blockingWorkPool(), outer);
}
