#include "Media/SourceTargetVerifier.h"

#include "Media/BlockingWorkPool.h"
#include "Media/ExclusiveTempFile.h"
#include "Media/FFmpegWrapper.h"
#include "Media/StreamParameterGuard.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QFile>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QtConcurrent>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

// Running the probes: one tool at a time, standard output into a private
// temporary file that is read after the tool has ended.

namespace {

QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return QString();
    }
    return text;
}

} // namespace

QCoro::Task<SourceTargetVerifier::CapturedOutput>
SourceTargetVerifier::runCapturingStdout(QString executable, QStringList arguments) {
    // Created exclusively and owner-only: nothing planted in the shared
    // temporary folder can stand in for it. Removed on every path.
    auto created = ExclusiveTempFile::create(QStringLiteral("quorvel-verify-stdout-"));
    if (!created.ok()) {
        co_return CapturedOutput{QString(), -1};
    }
    ExclusiveTempFile capture = std::move(created).value();
    const int outputFd =
        ::open(QFile::encodeName(capture.path()).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (outputFd < 0) {
        co_return CapturedOutput{QString(), -1};
    }

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Standard output goes straight into the already opened private file.
    process.setChildProcessModifier([outputFd] { ::dup2(outputFd, STDOUT_FILENO); });

    {
        QMutexLocker locker(&m_cancelLock);
        m_currentProcess = &process;
    }
    process.start();
    // Only the exec itself is awaited here, which is immediate; a program
    // that cannot start emits no signal an awaiter could wait for.
    const bool started = process.waitForStarted(-1);
    if (!started) {
        ::close(outputFd);
        QMutexLocker locker(&m_cancelLock);
        m_currentProcess = nullptr;
        co_return CapturedOutput{QString(), -1};
    }
    co_await qCoro(process).waitForFinished(-1);
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;

    ::close(outputFd);
    QByteArray bytes;
    QFile reader(capture.path());
    if (reader.open(QIODevice::ReadOnly)) {
        bytes = reader.readAll();
    }
    reader.close();
    capture.remove();
    {
        QMutexLocker locker(&m_cancelLock);
        m_currentProcess = nullptr;
    }
    co_return CapturedOutput{decodeUtf8(bytes), status};
}

QCoro::Task<std::optional<QString>> SourceTargetVerifier::probeText(QStringList arguments) {
    const auto tool = ffprobe();
    if (!tool) {
        co_return std::nullopt;
    }
    auto running = runCapturingStdout(*tool, arguments);
    const CapturedOutput run = co_await std::move(running);
    if (run.status != 0) {
        co_return std::nullopt;
    }
    co_return run.text;
}

QCoro::Task<qint64> SourceTargetVerifier::countPackets(QString file, QString stream) {
    auto probing = probeText(countPacketsArguments(stream, file));
    const std::optional<QString> text = co_await std::move(probing);
    co_return text ? readDecimal(text->trimmed()).value_or(-1) : -1;
}

QCoro::Task<QList<qint64>> SourceTargetVerifier::countPackets(QStringList files, QString stream) {
    return eachFile(files, stream, &SourceTargetVerifier::countPackets);
}

QCoro::Task<QList<qint64>> SourceTargetVerifier::eachFile(QStringList files, QString stream,
                                                          FileProbe probe) {
    QList<qint64> numbers;
    for (const QString& file : files) {
        auto probing = (this->*probe)(file, stream);
        const qint64 number = co_await std::move(probing);
        numbers.append(number);
    }
    co_return numbers;
}

QCoro::Task<qint64> SourceTargetVerifier::sumPacketBytes(QString file, QString stream) {
    auto probing = probeText(sumPacketBytesArguments(stream, file));
    const std::optional<QString> text = co_await std::move(probing);
    if (!text) {
        co_return -1;
    }
    qint64 sum = 0;
    bool anyNumber = false;
    for (const QString& line : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A packet that carries side data (AAC priming, for one) is printed
        // as "338," with its empty side-data section after the comma; its
        // size still counts, or an honest join would not add up.
        if (const auto size = readDecimal(trimBlanks(line.section(QLatin1Char(','), 0, 0)))) {
            sum += *size;
            anyNumber = true;
        }
    }
    co_return anyNumber ? sum : -1;
}

QCoro::Task<QList<qint64>> SourceTargetVerifier::sumPacketBytes(QStringList files, QString stream) {
    return eachFile(files, stream, &SourceTargetVerifier::sumPacketBytes);
}

QCoro::Task<std::optional<qint64>>
SourceTargetVerifier::streamDurationMilliseconds(QString file, QString stream) {
    auto probing = probeText(streamDurationArguments(stream, file));
    const std::optional<QString> text = co_await std::move(probing);
    if (!text) {
        co_return std::nullopt;
    }
    bool ok = false;
    const double seconds = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0) {
        co_return std::nullopt;
    }
    co_return qint64(std::llround(seconds * 1000.0));
}

QCoro::Task<SourceTargetVerifier::TimecodeTag>
SourceTargetVerifier::outputTimecodeTag(QString file) {
    auto probing = probeText(timecodeTagArguments(file));
    const std::optional<QString> text = co_await std::move(probing);
    if (!text) {
        co_return TimecodeTag{std::nullopt, false};
    }
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        const QString value = trimBlanks(line);
        if (!value.isEmpty()) {
            co_return TimecodeTag{value, true};
        }
    }
    co_return TimecodeTag{std::nullopt, true};
}

QCoro::Task<SourceTargetVerifier::OutputProbe> SourceTargetVerifier::probeStreams(QString file) {
    QFuture<Result<StreamParameterGuard::SegmentStreamInfo, StreamParameterGuard::GuardError>>
        probing = QtConcurrent::run(&blockingWorkPool(),
                                    [file] { return StreamParameterGuard::probe(file); });
    const auto probe = co_await probing;
    if (!probe.ok()) {
        co_return OutputProbe{std::nullopt, false};
    }
    co_return OutputProbe{probe.value(), true};
}

QCoro::Task<std::optional<qint64>> SourceTargetVerifier::probeDuration(QString file) {
    QFuture<Result<qint64, StreamParameterGuard::GuardError>> probing = QtConcurrent::run(
        &blockingWorkPool(), [file] { return FFmpegWrapper::probeDurationMilliseconds(file); });
    const auto duration = co_await probing;
    if (!duration.ok()) {
        co_return std::nullopt;
    }
    co_return duration.value();
}
