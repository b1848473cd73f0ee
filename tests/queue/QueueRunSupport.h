#pragma once

#include "QueueTestSupport.h"

#include "Discovery/DJIFolderReader.h"
#include "MediaFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

// Jobs over real clips, and runs of the real processing loop.
namespace QueueRun {

// One job per recording, as the main window builds it: default settings, the
// output named "<name>.mp4" in the output folder.
inline ConversionJob jobFor(const RecordGroup& group, const QString& outputFolder,
                            const QString& name) {
    ConversionJob job;
    job.clips = group.clips;
    job.folderName = name;
    job.sourceFolderPathString = QFileInfo(group.clips.first().videoFilePath).absolutePath();
    job.destinationPathString = QDir(outputFolder).filePath(name + QStringLiteral(".mp4"));
    return job;
}

// The recordings of a folder, scanned the way the main window scans.
inline QList<RecordGroup> scan(const QString& root) {
    return DJIFolderReader::discoverBlocking(root).groups;
}

// A single-clip job made from a fresh clip at the relative path.
inline ConversionJob clipJob(QuorvelTest::MediaFixture& card, const QString& relative,
                             const QString& outputFolder, const QString& name,
                             const QuorvelTest::ClipSpec& spec = {}) {
    const QString path = card.makeClip(relative, spec);
    const QList<RecordGroup> groups = scan(QFileInfo(path).absolutePath());
    for (const RecordGroup& group : groups) {
        if (group.clips.first().videoFilePath == path) {
            return jobFor(group, outputFolder, name);
        }
    }
    ADD_FAILURE() << "no recording for " << relative.toStdString();
    return {};
}

inline void runToEnd(QueueManager& queue) {
    QCoro::waitFor(queue.processQueue());
}

// Spins the event loop until the condition holds or the time is up.
template <typename Condition> bool waitUntil(Condition condition, int milliseconds = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline const ConversionJob& jobAt(const QueueManager& queue, qsizetype index) {
    return queue.jobs().at(index);
}

// Hidden staging folders left in a folder.
inline QStringList stagingFolders(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".quorvel-*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

inline QStringList visibleFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The console lines that start with the prefix.
inline QStringList linesStartingWith(const QueueManager& queue, const QString& prefix) {
    QStringList out;
    for (const QString& line : QueueTest::messages(queue)) {
        if (line.startsWith(prefix)) {
            out.append(line);
        }
    }
    return out;
}

} // namespace QueueRun
