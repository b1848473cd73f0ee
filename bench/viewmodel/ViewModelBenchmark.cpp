// The main view model under load, in one run:
// - publishing a scan of 2,000 recordings, then filtering, searching and
//   sorting by each key with the recordings list model attached (each under
//   16 ms, one frame);
// - the longest stall of the GUI thread (a 5 ms heartbeat) while a real card
//   of 300 videos is scanned (under 50 ms).

#include "App/ConversionViewModel.h"
#include "App/RecordingsListModel.h"
#include "Core/BundledToolResolver.h"
#include "Core/WorkerPools.h"
#include "InMemoryScan.h"
#include "Queue/QueueManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Prints the message to standard error with the benchmark's prefix and exits with status 1. Each
// structural failure ends the run here instead of printing figures.
[[noreturn]] void die(const QString& message) {
    std::fprintf(stderr, "bench_viewmodel: %s\n", qPrintable(message));
    std::exit(1);
}

// The number of synthetic recordings. It is also the modulus that numbers the stems, and the row
// count the list model must still show at the end.
constexpr int kRecordings = 2000;

// Builds the whole discovery in memory, with no file on disk. The scan can then hand it over at
// once, and the measured time is spent only in the view model and list model.
DJIFolderReader::Discovery syntheticCard(const QString& folder) {
    DJIFolderReader::Discovery discovery;
    for (int i = 1; i <= kRecordings; ++i) {
        RecordGroup group;
        group.groupIndex = i;
        // One clip when i is a multiple of three, otherwise 2 + i % 4 clips, which is between 2
        // and 5. For example, i = 1 gives 3 clips, i = 3 gives 1 and i = 4 gives 2.
        const int clips = i % 3 == 0 ? 1 : 2 + i % 4;
        for (int c = 1; c <= clips; ++c) {
            DJIClip clip;
            clip.id = QUuid::createUuid();
            // The stem number is i * 7 % 2000, zero-padded to four digits. Because 7 and 2000
            // share no factor, every number from 0000 to 1999 appears for exactly one i. Names are
            // therefore unique, but their order differs from the group order: i = 1 gives
            // DJI_0007_1, and i = 286 gives DJI_0002_1.
            clip.stem = QStringLiteral("DJI_%1_%2")
                            .arg(i * 7 % kRecordings, 4, 10, QLatin1Char('0'))
                            .arg(c);
            clip.videoFilePath = folder + "/" + clip.stem + ".MP4";
            // Durations are in milliseconds at timescale 1000, spread by i * 37 % 900 seconds. For
            // i = 1 and c = 1 this is (37 + 1) * 1000 = 38,000, which is 38 s.
            clip.durationValue = (i * 37 % 900 + c) * 1000;
            clip.durationTimescale = 1000;
            // Every fifth recording gets no creation date, so the date sort also has to place
            // recordings without one. The others are spread by i * 7919 mod 10,000,000 seconds
            // after the start of 2024; i = 1 lands 7919 s in.
            if (i % 5 != 0) {
                clip.creationDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                                        .addSecs(qint64(i) * 7919 % 10'000'000);
            }
            // Each clip path gets a generation entry whose first value is (i % 97) << 24. For i =
            // 1 that value is 16,777,216.
            discovery.metadataGenerations.insert(
                clip.videoFilePath, WatchFileGeneration{{qint64(i % 97) << 24, {}}, {}});
            group.clips.append(clip);
        }
        // A group is split when it holds more than one clip, and single otherwise.
        group.groupType =
            clips > 1 ? RecordGroup::GroupType::split : RecordGroup::GroupType::single;
        discovery.groups.append(group);
    }
    return discovery;
}

using QuorvelBench::handOver;
using QuorvelBench::noDates;

// Converts the nanosecond count to fractional milliseconds, so sub-millisecond timings are not
// rounded away.
double milliseconds(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop until the condition holds. Each pass blocks for at most 5 ms waiting for
// events. There is no timeout: a condition that never becomes true hangs the run.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// Prints one aligned row. OVER is appended when the time reaches or passes the target, so a time
// equal to the target also counts as over.
void line(const char* what, double ms, double target) {
    std::printf("%-34s %8.2f ms  (target < %.0f ms)%s\n", what, ms, target,
                ms < target ? "" : "  OVER");
}

// Resolves the bundled ffmpeg and ends the run when none is found.
QString ffmpeg() {
    const auto path = BundledToolResolver().url(BundledToolResolver::Tool::ffmpeg);
    if (!path) {
        die("ffmpeg not found");
    }
    return *path;
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir home;
    // Set before the application object is constructed, so that data locations derived from
    // XDG_DATA_HOME fall inside the temporary folder.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    // The sleep assertion becomes a pair of callables: one returns -1 and the other ignores its
    // int. The diagnostic log is dropped as well.
    QueueManager::Services services = QueueManager::defaultServices();
    services.sleepAssertion = {[] { return -1; },
                               [](int) {
                               }};
    services.diagnosticLog = [](const QString&) {
    };
    QueueManager queue(home.filePath("state"), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, services);

    // --- 2,000 recordings ------------------------------------------------------------
    {
        // The discovery is made beforehand: what is measured is the view model's part.
        const DJIFolderReader::Discovery card = syntheticCard("/cards/big");
        // The scanner ignores the path it is given and hands over the prebuilt card. Dates come
        // from noDates.
        ConversionViewModel vm(
            queue, [&card](QString) { return handOver(card); }, &noDates);
        // The view model alone, then with the list model that shows it.
        {
            // A second view model with no list model attached. It is scoped so that it is gone
            // before the measurement with the list model starts.
            ConversionViewModel bare(
                queue, [&card](QString) { return handOver(card); }, &noDates);
            QElapsedTimer clock;
            clock.start();
            bare.scan("/cards/big");
            // scan returns before the work is done. The clock stops only once a generation has
            // been published.
            waitUntil([&] { return bare.publishedGeneration().has_value(); });
            line("publish 2,000 (view model)", milliseconds(clock), 16);
        }
        // The list model is attached before the scan, so its rebuild is part of the second publish
        // time.
        RecordingsListModel model(vm);
        QElapsedTimer clock;
        clock.start();
        vm.scan("/cards/big");
        waitUntil([&] { return vm.publishedGeneration().has_value(); });
        line("publish 2,000 (with list model)", milliseconds(clock), 16);

        // Best of five; the list model rebuilds inside each measured change.
        auto timed = [&](const char* what, const std::function<void()>& change,
                         const std::function<void()>& prepare = {}) {
            // 1e9 ms is only a starting value; the first round always replaces it.
            double best = 1e9;
            for (int round = 0; round < 5; ++round) {
                // The filter and the search are reset in every round, outside the timed part. Each
                // measured change then starts from the full list instead of setting a value
                // already in place.
                vm.setRecordingFilter(ConversionViewModel::RecordingFilter::all);
                vm.setSearchText({});
                if (prepare) {
                    prepare();
                }
                QElapsedTimer t;
                t.start();
                change();
                best = std::min(best, milliseconds(t));
            }
            line(what, best, 16);
        };
        timed("filter (splits)",
              [&] { vm.setRecordingFilter(ConversionViewModel::RecordingFilter::splits); });
        timed("search (\"0999\")", [&] { vm.setSearchText("0999"); });
        const QList<std::pair<const char*, ConversionViewModel::SortKey>> keys = {
            {"sort by name", ConversionViewModel::SortKey::name},
            {"sort by date", ConversionViewModel::SortKey::date},
            {"sort by duration", ConversionViewModel::SortKey::duration},
            {"sort by size", ConversionViewModel::SortKey::size},
            {"sort by found", ConversionViewModel::SortKey::found},
        };
        // For each sort key, prepare first switches to a different key: found, or name when found
        // itself is measured. The timed setSort is therefore a real change of key.
        for (const auto& [what, key] : keys) {
            // The init-capture copies the structured binding into each lambda, because C++17
            // lambdas cannot capture structured bindings directly.
            timed(
                what, [&, key = key] { vm.setSort(key); },
                [&, key = key] {
                    vm.setSort(key == ConversionViewModel::SortKey::found
                                   ? ConversionViewModel::SortKey::name
                                   : ConversionViewModel::SortKey::found);
                });
        }
        // After the last round the filter is all and the search is empty, so every recording must
        // still be a row.
        if (model.rowCount() != kRecordings) {
            die("the list lost recordings");
        }
    }

    // --- a real scan of 300 videos -------------------------------------------------------
    QTemporaryDir cardDir;
    const QString card = cardDir.filePath("DCIM/100MEDIA");
    QDir().mkpath(card);
    // The clip is made once outside the card folder and then copied, so ffmpeg runs only once
    // however many videos are used.
    const QString clip = cardDir.filePath("clip.MP4");
    QProcess make;
    make.setStandardInputFile(QProcess::nullDevice());
    make.setProcessChannelMode(QProcess::MergedChannels);
    // Makes a one-second 160x90, 30 fps H.264 test pattern. -y overwrites an existing file, and
    // standard input is the null device so ffmpeg cannot wait on it.
    make.start(ffmpeg(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=160x90:rate=30:duration=1", "-c:v", "libx264", clip});
    // The wait has no timeout. A crash or a non-zero exit ends the run.
    if (!make.waitForFinished(-1) || make.exitCode() != 0) {
        die("could not make a clip");
    }
    // A positive QUORVEL_BENCH_VIDEOS overrides the count. An unset or non-numeric value reads as
    // 0 and falls back to 300.
    const int videos = qEnvironmentVariableIntValue("QUORVEL_BENCH_VIDEOS") > 0
                           ? qEnvironmentVariableIntValue("QUORVEL_BENCH_VIDEOS")
                           : 300;
    for (int i = 1; i <= videos; ++i) {
        // Files are named DJI_0001.MP4 upward. The copy fails, and the run ends, if a target
        // already exists.
        if (!QFile::copy(clip,
                         card + QStringLiteral("/DJI_%1.MP4").arg(i, 4, 10, QLatin1Char('0')))) {
            die("could not copy the clip");
        }
    }
    ConversionViewModel vm(queue);
    RecordingsListModel model(vm);
    QElapsedTimer beat;
    QElapsedTimer wall;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    double longestAt = 0;
    // Each beat measures the gap since the previous one, keeps the longest, and notes on the wall
    // clock when it happened. With a 5 ms interval, a gap well above 5 ms is time during which the
    // GUI thread was busy.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double gap = milliseconds(beat);
        if (gap > longest) {
            longest = gap;
            longestAt = milliseconds(wall);
        }
        beat.restart();
    });
    double publishedAt = 0;
    // Every non-empty change overwrites the time, so it holds the last publish that had groups.
    QObject::connect(&vm, &ConversionViewModel::groupsChanged, [&] {
        if (!vm.groups().isEmpty()) {
            publishedAt = milliseconds(wall);
        }
    });
    bool finished = false;
    QObject::connect(&vm, &ConversionViewModel::scanTaskFinished, [&] { finished = true; });
    // The same heartbeat with nothing to do: how long the machine itself
    // keeps the thread waiting.
    beat.start();
    heartbeat.start();
    {
        QElapsedTimer idle;
        idle.start();
        waitUntil([&] { return idle.elapsed() > 3000; });
    }
    // The longest gap over three idle seconds is printed as the noise floor and then reset, so
    // only the scan's gaps are compared with the target.
    std::printf("longest idle gap (noise floor)     %8.2f ms\n", longest);
    longest = 0;
    wall.start();
    // The beat is restarted at the same moment the wall clock starts, so the gap left from the
    // idle phase does not count toward the scan.
    beat.restart();
    vm.scan(cardDir.path());
    waitUntil([&] { return finished; });
    heartbeat.stop();
    // Every copied video must come out as a recording of its own.
    if (vm.groups().size() != videos) {
        die(QStringLiteral("the scan found %1 recordings, not %2")
                .arg(vm.groups().size())
                .arg(videos));
    }
    std::printf("real scan of %d videos             %8.0f ms wall\n", videos, milliseconds(wall));
    line("longest GUI-thread stall", longest, 50);
    std::printf("  (it ended %.0f ms into the scan; the list was published at %.0f ms)\n",
                longestAt, publishedAt);
    // Times over target still return 0; only the structural checks exit with status 1.
    return 0;
}
