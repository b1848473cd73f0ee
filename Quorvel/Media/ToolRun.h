#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>

// The one way this application runs a tool (ffmpeg, ffprobe). A run starts the
// program directly (no shell) with standard input from the null device, keeps
// or discards each output stream, hands standard error to a callback while the
// tool runs (ffmpeg's progress), and ends in one of three ways: the tool exits,
// it could not start, or a stop was requested. A stopped tool gets SIGTERM and,
// when it has not ended within the grace period, SIGKILL; every run that
// started a process returns only after that process has been reaped. The tool
// runs in a process group of its own, so that the signals also reach whatever
// it started, and is killed when the thread waiting on it dies with the
// application.
namespace ToolRun {

// How long a tool may take to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds terminationGrace{2000};
// How many tools one operation runs side by side at most.
inline constexpr int maxConcurrentRuns = 4;

enum class Capture {
    discard,
    // Read into memory as it comes; the tool never blocks on a full pipe.
    memory,
    // Written straight into an owner-only temporary file (created exclusively,
    // removed after it was read), for outputs too large for a pipe's pace.
    privateFile
};

struct Request {
    QString program;
    QStringList arguments;
    Capture standardOutput = Capture::discard;
    Capture standardError = Capture::discard; // privateFile counts as memory here
    // The name of the private file starts with this, followed by a UUID.
    QString privateFilePrefix = QStringLiteral("quorvel-tool-stdout-");
    // Called with each chunk of standard error as it arrives, on the thread
    // that runs the tool, whatever standardError keeps.
    std::function<void(const QByteArray&)> onStandardError;
    // Called once the process has started, with its process id, on the same thread.
    std::function<void(qint64 pid)> onStarted;
    // A stop requested before the start keeps the tool from starting at all.
    std::stop_token stop;
};

struct Outcome {
    enum class End { exited, crashed, failedToStart, notStarted };
    End end = End::notStarted;
    // The exit status; after a signal, the signal number (as QProcess reports it).
    int exitCode = -1;
    // A stop was requested before the tool ended.
    bool stopped = false;
    qint64 pid = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    // The system's text when the tool could not start, or the reason no output was captured.
    QString failure;

    bool exitedWith(int code) const { return end == End::exited && exitCode == code; }
    // -1 for a tool that did not exit by itself (never started, crashed, killed).
    int status() const { return end == End::exited ? exitCode : -1; }
};

// Runs the tool and blocks the calling thread until it has ended and been reaped.
Outcome run(const Request& request);

// The same on the pool for tool runs; the caller's thread awaits without blocking.
QCoro::Task<Outcome> start(Request request);

// Runs every request, at most maxConcurrentRuns at once; outcomes in request order.
QList<Outcome> runEach(const QList<Request>& requests);
QCoro::Task<QList<Outcome>> startEach(QList<Request> requests);

// Calls work(0) … work(count - 1), at most maxConcurrentRuns at once, and
// returns when all have returned. For blocking operations that each run a tool.
void forEachConcurrently(qsizetype count, const std::function<void(qsizetype)>& work);

} // namespace ToolRun
