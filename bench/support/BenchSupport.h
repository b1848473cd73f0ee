#pragma once

// What the benchmarks that work on a real recording share: quiet tool runs,
// waiting for a task, and the recording itself. Header only; each benchmark
// adds this folder to its include path.

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "TaskWait.h"

#include <algorithm>
#include <optional>

namespace QuorvelBench {

// Runs a program directly (no shell) with every stream to the null device;
// true when it exits 0.
inline bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

using QuorvelTest::finish;

inline double seconds(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

// The pieces of one recording of at least `minimumBytes`, under DJI names in
// `folder`/card: copies of one detailed 1080p clip with audio, so that they
// are join-compatible. Empty when the clip cannot be made or copied.
inline QStringList makeRecording(const QString& folder, qint64 minimumBytes) {
    const QDir dir(folder);
    const QString clip = dir.filePath(QStringLiteral("clip.MP4"));
    if (!run(QStringLiteral("/usr/bin/ffmpeg"), {"-v",
                                                 "error",
                                                 "-y",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "testsrc2=size=1920x1080:rate=30:duration=8",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "sine=frequency=440:sample_rate=48000:duration=8",
                                                 "-vf",
                                                 "noise=alls=12:allf=t",
                                                 "-c:v",
                                                 "libx264",
                                                 "-preset",
                                                 "ultrafast",
                                                 "-qp",
                                                 "12",
                                                 "-pix_fmt",
                                                 "yuv420p",
                                                 "-c:a",
                                                 "aac",
                                                 clip})) {
        return {};
    }
    const qint64 clipBytes = QFileInfo(clip).size();
    const qint64 count = std::max<qint64>(2, (minimumBytes + clipBytes - 1) / clipBytes);
    dir.mkpath(QStringLiteral("card"));
    QStringList pieces;
    for (qint64 i = 1; i <= count; ++i) {
        const QString piece = dir.filePath(
            QStringLiteral("card/DJI_20240101120000_%1_D.MP4").arg(i, 4, 10, QChar('0')));
        if (!QFile::copy(clip, piece)) {
            return {};
        }
        pieces << piece;
    }
    QFile::remove(clip);
    return pieces;
}

} // namespace QuorvelBench
