// The recordings list under load: 2,000 recordings held in memory whose clips
// are hard links of one generated clip, shown in a real list with its own
// thumbnail manager. Measures the model reset, the first paint, scrolling the
// whole list while thumbnails load (the longest stall of the GUI thread, by a
// 5 ms heartbeat), filtering and searching, and the peak resident memory.
// Targets: no stall over 16 ms while scrolling; under 200 MB with the visible
// rows' thumbnails loaded.
//
// QUORVEL_BENCH_DIR names the folder for the data (default: the system's
// temporary folder); everything made there is removed at the end.

#include "BenchQueue.h"
#include "BenchSupport.h"
#include "Heartbeat.h"
#include "InMemoryScan.h"

#include "Core/BundledToolResolver.h"
#include "Core/WorkerPools.h"
#include "Queue/QueueManager.h"
#include "Views/RecordingsList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int recordings = 2000;

[[noreturn]] void die(const QString& message) {
    std::fprintf(stderr, "bench_recordings: %s\n", qPrintable(message));
    std::exit(1);
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

double milliseconds(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void spinUntil(const std::function<bool()>& done, int limitMs = 120'000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void spinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() >= ms; });
}

// Every second recording is split in two or three pieces, the rest single;
// each piece is a hard link of the one clip, so the thumbnails are real grabs.
DJIFolderReader::Discovery makeCard(const QString& clip, const QString& folder) {
    DJIFolderReader::Discovery discovery;
    StreamParameterGuard::SegmentStreamInfo stream;
    stream.video.codecName = QStringLiteral("h264");
    stream.video.width = 640;
    stream.video.height = 360;
    stream.video.avgFrameRate = QStringLiteral("30/1");
    stream.video.rFrameRate = QStringLiteral("30/1");
    const qint64 size = QFileInfo(clip).size();
    for (int n = 1; n <= recordings; ++n) {
        RecordGroup group;
        group.groupIndex = n;
        const int pieces = n % 2 == 0 ? 1 : 2 + n % 3 / 2;
        for (int piece = 1; piece <= pieces; ++piece) {
            DJIClip c;
            c.id = QUuid::createUuid();
            c.stem = QStringLiteral("DJI_%1_%2").arg(n, 4, 10, QChar('0')).arg(piece);
            c.videoFilePath = QDir(folder).filePath(c.stem + QStringLiteral(".MP4"));
            if (::link(clip.toLocal8Bit().constData(), c.videoFilePath.toLocal8Bit().constData()) !=
                0) {
                die(QStringLiteral("cannot link %1").arg(c.videoFilePath));
            }
            c.index = piece;
            c.durationValue = 2000;
            c.durationTimescale = 1000;
            c.streamInfo = stream;
            c.recordedFileSize = size;
            if (n % 5 != 0) {
                c.creationDate = QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc())
                                     .addSecs(qint64(n) * 600 + piece * 2);
            }
            discovery.metadataGenerations.insert(c.videoFilePath,
                                                 WatchFileGeneration{{size, {}}, {}});
            group.clips.append(c);
        }
        group.groupType =
            pieces > 1 ? RecordGroup::GroupType::split : RecordGroup::GroupType::single;
        discovery.groups.append(group);
    }
    return discovery;
}

using QuorvelBench::handOver;
using QuorvelBench::noDates;

// The rows on screen now, and how many of them show their thumbnail.
std::pair<int, int> visibleThumbnails(const RecordingsList& list) {
    const QListView* view = list.listView();
    const QRect area = view->viewport()->rect();
    int rows = 0;
    int loaded = 0;
    for (QModelIndex index = view->indexAt(area.topLeft()); index.isValid();
         index = index.siblingAtRow(index.row() + 1)) {
        if (!view->visualRect(index).intersects(area)) {
            break;
        }
        ++rows;
        const RecordGroup& group = list.model()->groupAt(index.row());
        loaded += list.delegate()->thumbnail(group.clips.first().id).isNull() ? 0 : 1;
    }
    return {rows, loaded};
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    WorkerPools pools;
    const QString base = qEnvironmentVariable("QUORVEL_BENCH_DIR", QDir::tempPath());
    QTemporaryDir data(QDir(base).filePath(QStringLiteral("quorvel-bench-recordings-XXXXXX")));
    if (!data.isValid()) {
        die(QStringLiteral("cannot make a data folder in %1").arg(base));
    }
    const QDir dir(data.path());
    dir.mkpath(QStringLiteral("card"));
    const auto ffmpeg = BundledToolResolver().url(BundledToolResolver::Tool::ffmpeg);
    if (!ffmpeg) {
        die(QStringLiteral("ffmpeg not found"));
    }
    const QString clip = dir.filePath(QStringLiteral("clip.MP4"));
    if (!QuorvelBench::run(*ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=640x360:rate=30:duration=2", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", clip})) {
        die(QStringLiteral("cannot make the clip"));
    }
    const DJIFolderReader::Discovery card = makeCard(clip, dir.filePath(QStringLiteral("card")));
    qint64 pieces = 0;
    for (const RecordGroup& group : card.groups) {
        pieces += group.clips.size();
    }
    say(QStringLiteral("%1 recordings, %2 clips (hard links of one 640x360 clip)")
            .arg(recordings)
            .arg(pieces));

    SpeedTracker tracker(dir.filePath(QStringLiteral("history")));
    const QueueManager::Services services = QuorvelBench::quietQueueServices(tracker);
    QueueManager queue(dir.filePath(QStringLiteral("state")), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, services);
    ConversionViewModel vm(
        queue, [&card](QString) { return handOver(card); }, &noDates);
    auto* thumbnails = new ThumbnailManager(queue.ffmpeg());
    RecordingsList list(vm, thumbnails);
    thumbnails->setParent(&list);
    list.resize(1240, 560);
    list.show();
    QListView* view = list.listView();
    QuorvelBench::Heartbeat heartbeat;
    spinFor(200);

    // The model reset: the scan's result published into the list.
    double resetMs = 0;
    QElapsedTimer resetClock;
    QObject::connect(list.model(), &QAbstractItemModel::modelAboutToBeReset,
                     [&] { resetClock.start(); });
    QObject::connect(list.model(), &QAbstractItemModel::modelReset,
                     [&] { resetMs = std::max(resetMs, milliseconds(resetClock)); });
    heartbeat.reset();
    QElapsedTimer publish;
    publish.start();
    vm.scan(dir.filePath(QStringLiteral("card")));
    spinUntil([&] { return list.model()->rowCount() == recordings; });
    const double publishMs = milliseconds(publish);
    const double publishStall = heartbeat.longestMilliseconds();
    if (list.model()->rowCount() != recordings) {
        die(QStringLiteral("the recordings were not listed"));
    }

    // The first paint of the rows, which asks for their integrity and thumbnails.
    QElapsedTimer paint;
    paint.start();
    view->viewport()->repaint();
    const double firstPaintMs = milliseconds(paint);
    QElapsedTimer firstThumbnails;
    firstThumbnails.start();
    spinUntil([&] {
        const auto [rows, loaded] = visibleThumbnails(list);
        return rows > 0 && loaded == rows;
    });
    const double firstThumbnailsMs = milliseconds(firstThumbnails);

    // Scrolling the whole list, a third of the viewport every 16 ms, then
    // waiting on the last screen until its thumbnails are in. Each step's
    // paint is timed, and the longest stall of the GUI thread while the step
    // settles (thumbnails and integrity results arriving).
    QScrollBar* bar = view->verticalScrollBar();
    const int step = std::max(1, view->viewport()->height() / 3);
    QList<double> paints;
    QList<double> stalls;
    QElapsedTimer scroll;
    scroll.start();
    while (bar->value() < bar->maximum()) {
        heartbeat.reset();
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
        QElapsedTimer one;
        one.start();
        view->viewport()->repaint();
        paints.append(milliseconds(one));
        spinFor(16);
        stalls.append(heartbeat.longestMilliseconds());
    }
    const double scrollMs = milliseconds(scroll);
    heartbeat.reset();
    spinUntil([&] {
        const auto [rows, loaded] = visibleThumbnails(list);
        return rows > 0 && loaded == rows;
    });
    stalls.append(heartbeat.longestMilliseconds());
    std::sort(paints.begin(), paints.end());
    std::sort(stalls.begin(), stalls.end());
    auto at = [](const QList<double>& sorted, double fraction) {
        return sorted.at(std::min(sorted.size() - 1, qsizetype(fraction * sorted.size())));
    };
    const auto [lastRows, lastLoaded] = visibleThumbnails(list);
    // What one paint of a full screen costs once everything on it is loaded.
    QList<double> still;
    for (int n = 0; n < 101; ++n) {
        QElapsedTimer one;
        one.start();
        view->viewport()->repaint();
        still.append(milliseconds(one));
    }
    std::sort(still.begin(), still.end());
    const double medianPaint = still.at(still.size() / 2);

    // Filter and search, each with the list repainted after it.
    auto timed = [&](const std::function<void()>& change) {
        QElapsedTimer clock;
        clock.start();
        change();
        view->viewport()->repaint();
        return milliseconds(clock);
    };
    using Filter = ConversionViewModel::RecordingFilter;
    heartbeat.reset();
    const double splits = timed([&] { vm.setRecordingFilter(Filter::splits); });
    const double singles = timed([&] { vm.setRecordingFilter(Filter::singles); });
    const double all = timed([&] { vm.setRecordingFilter(Filter::all); });
    const double search = timed([&] { vm.setSearchText(QStringLiteral("DJI_19")); });
    const double searchRows = list.model()->rowCount();
    const double cleared = timed([&] { vm.setSearchText(QString()); });
    spinFor(100);
    const double queryStall = heartbeat.longestMilliseconds();

    say(QStringLiteral("model reset %1 ms (scan published and listed %2 ms, longest stall %3 ms)")
            .arg(resetMs, 0, 'f', 1)
            .arg(publishMs, 0, 'f', 1)
            .arg(publishStall, 0, 'f', 1));
    say(QStringLiteral("first paint %1 ms; its thumbnails in after %2 ms")
            .arg(firstPaintMs, 0, 'f', 1)
            .arg(firstThumbnailsMs, 0, 'f', 0));
    const double longestStall = stalls.last();
    say(QStringLiteral("scrolling the whole list: %1 steps in %2 ms; paint per step median %3 ms, "
                       "longest %4 ms; GUI stall per step median %5 ms, 99th percentile %6 ms, "
                       "longest %7 ms (target 16)%8; last screen %9 of %10 thumbnails")
            .arg(paints.size())
            .arg(scrollMs, 0, 'f', 0)
            .arg(at(paints, 0.5), 0, 'f', 1)
            .arg(paints.last(), 0, 'f', 1)
            .arg(at(stalls, 0.5), 0, 'f', 1)
            .arg(at(stalls, 0.99), 0, 'f', 1)
            .arg(longestStall, 0, 'f', 1)
            .arg(longestStall <= 16 ? QString() : QStringLiteral(" OVER"))
            .arg(lastLoaded)
            .arg(lastRows));
    say(QStringLiteral("a loaded screen of %1 rows paints in %2 ms (median of 101)")
            .arg(lastRows)
            .arg(medianPaint, 0, 'f', 2));
    say(QStringLiteral("filter splits %1 ms, singles %2 ms, all %3 ms; search %4 ms (%5 rows), "
                       "cleared %6 ms; longest stall %7 ms")
            .arg(splits, 0, 'f', 1)
            .arg(singles, 0, 'f', 1)
            .arg(all, 0, 'f', 1)
            .arg(search, 0, 'f', 1)
            .arg(searchRows)
            .arg(cleared, 0, 'f', 1)
            .arg(queryStall, 0, 'f', 1));
    const double peak = peakResidentMegabytes();
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) {
        // Stalls measure the machine too: a busy one deschedules the GUI thread.
        say(QStringLiteral("load average at the end: %1")
                .arg(QString::fromLatin1(load.readAll()).section(' ', 0, 2)));
    }
    say(QStringLiteral("peak resident memory %1 MB (target 200)%2")
            .arg(peak, 0, 'f', 0)
            .arg(peak < 200 ? QString() : QStringLiteral(" OVER")));
    list.hide();
    return 0;
}
