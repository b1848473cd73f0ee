#include "Media/ToolRun.h"

#include "Core/WorkerPools.h"
#include "Media/ExclusiveTempFile.h"

#include <QFile>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ToolRun {

namespace {

// How often a waiting run looks at its stop request and hands on standard error.
constexpr int pollMilliseconds = 50;

// Each asynchronous run holds one of these threads while its tool runs.
QThreadPool& toolRunPool() {
    return WorkerPools::current(WorkerPools::Pool::tools);
}

// The private file a tool's standard output is written into: created
// exclusively, opened once, read after the tool ended, removed on every path.
class OutputFile {
public:
    static std::optional<OutputFile> create(const QString& prefix, QString* failure) {
        auto created = ExclusiveTempFile::create(prefix);
        if (!created.ok()) {
            *failure = created.error().message();
            return std::nullopt;
        }
        OutputFile file(std::move(created).value());
        file.m_fd = ::open(QFile::encodeName(file.m_file.path()).constData(),
                           O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (file.m_fd < 0) {
            *failure = QStringLiteral("the output file could not be opened");
            return std::nullopt;
        }
        return file;
    }
    OutputFile(OutputFile&& other) noexcept
        : m_file(std::move(other.m_file)), m_fd(std::exchange(other.m_fd, -1)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile() { closeDescriptor(); }

    int descriptor() const { return m_fd; }

    QByteArray readAndRemove() {
        closeDescriptor();
        QByteArray bytes;
        QFile reader(m_file.path());
        if (reader.open(QIODevice::ReadOnly)) {
            bytes = reader.readAll();
        }
        reader.close();
        m_file.remove();
        return bytes;
    }

private:
    explicit OutputFile(ExclusiveTempFile file) : m_file(std::move(file)) {}
    void closeDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ExclusiveTempFile m_file;
    int m_fd = -1;
};

} // namespace

Outcome run(const Request& request) {
    Outcome outcome;
    // A program shutting down its pools stops every tool, so that they end
    // and their threads can be waited for.
    const std::stop_token shutdown = WorkerPools::shutdownToken();
    const auto stopRequested = [&request, &shutdown] {
        return request.stop.stop_requested() || shutdown.stop_requested();
    };
    if (stopRequested()) {
        outcome.stopped = true;
        return outcome;
    }
    const bool toFile = request.standardOutput == Capture::privateFile;
    std::optional<OutputFile> outputFile =
        toFile ? OutputFile::create(request.privateFilePrefix, &outcome.failure) : std::nullopt;
    if (toFile) {
        if (!outputFile) {
            outcome.end = Outcome::End::failedToStart;
            return outcome;
        }
    }
    const bool readsOutput = request.standardOutput == Capture::memory;
    const bool readsErrors =
        request.standardError != Capture::discard || bool(request.onStandardError);

    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!readsOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    if (!readsErrors) {
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    const int outputFd = outputFile ? outputFile->descriptor() : -1;
    process.setChildProcessModifier([outputFd] {
        // A group of its own: a stop reaches whatever the tool started as well.
        ::setpgid(0, 0);
        // Out of the terminal's group, the tool would outlive an application
        // that is interrupted or killed; it ends with the thread waiting on it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (outputFd >= 0) {
            ::dup2(outputFd, STDOUT_FILENO);
        }
    });
    process.start(QIODevice::ReadOnly);
    // Waits only for the exec to succeed or fail, which the system reports at once.
    if (!process.waitForStarted(-1)) {
        outcome.end = Outcome::End::failedToStart;
        outcome.failure = process.errorString();
        return outcome;
    }
    outcome.pid = process.processId();
    if (request.onStarted) {
        request.onStarted(outcome.pid);
    }

    const auto drain = [&] {
        if (readsOutput) {
            outcome.standardOutput += process.readAllStandardOutput();
        }
        if (readsErrors) {
            const QByteArray chunk = process.readAllStandardError();
            if (chunk.isEmpty()) {
                return;
            }
            if (request.onStandardError) {
                request.onStandardError(chunk);
            }
            if (request.standardError != Capture::discard) {
                outcome.standardError += chunk;
            }
        }
    };
    // The group is signalled only while its leader is not yet reaped, so its
    // number cannot have been given to another process.
    const pid_t group = pid_t(outcome.pid);
    std::optional<std::chrono::steady_clock::time_point> terminatedAt;
    bool killed = false;
    while (process.state() != QProcess::NotRunning) {
        // Reads both pipes while it waits, so the tool never blocks on a full one.
        process.waitForFinished(pollMilliseconds);
        drain();
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!terminatedAt && stopRequested()) {
            outcome.stopped = true;
            terminatedAt = now;
            ::kill(-group, SIGTERM);
        } else if (terminatedAt && !killed && now - *terminatedAt >= terminationGrace) {
            killed = true;
            ::kill(-group, SIGKILL);
        }
    }
    drain();
    outcome.end =
        process.exitStatus() == QProcess::NormalExit ? Outcome::End::exited : Outcome::End::crashed;
    outcome.exitCode = process.exitCode();
    if (outputFile) {
        outcome.standardOutput = outputFile->readAndRemove();
    }
    return outcome;
}

QCoro::Task<Outcome> start(Request request) {
    QFuture<Outcome> running =
        QtConcurrent::run(&toolRunPool(), [request] { return run(request); });
    const Outcome outcome = co_await running;
    co_return outcome;
}

void forEachConcurrently(qsizetype count, const std::function<void(qsizetype)>& work) {
    if (count == 1) {
        work(0);
        return;
    }
    if (count < 1) {
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(int(std::min<qsizetype>(count, maxConcurrentRuns)));
    for (qsizetype i = 0; i < count; ++i) {
        pool.start([&work, i] { work(i); });
    }
    pool.waitForDone();
}

QList<Outcome> runEach(const QList<Request>& requests) {
    QList<Outcome> outcomes(requests.size());
    // Each worker writes its own element; the list itself is not touched meanwhile.
    Outcome* results = outcomes.data();
    forEachConcurrently(requests.size(), [&](qsizetype i) { results[i] = run(requests.at(i)); });
    return outcomes;
}

QCoro::Task<QList<Outcome>> startEach(QList<Request> requests) {
    QFuture<QList<Outcome>> running =
        QtConcurrent::run(&toolRunPool(), [requests] { return runEach(requests); });
    const QList<Outcome> outcomes = co_await running;
    co_return outcomes;
}

} // namespace ToolRun
