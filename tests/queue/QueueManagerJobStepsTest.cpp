/*
 * Checks two steps the queue takes for each job: the free-space preflight and the resolution of
 * creation date and timecode. The preflight sizes a job from its clip files and from the volumes
 * the fake services report. The resolver takes its values from the first clip, the job settings
 * and the calendar time zone, and writes one console line.
 */
#include "QueueTestSupport.h"

#include <gtest/gtest.h>

using namespace QueueTest;

namespace {

// Sets the file to its full size without writing any data, so clips of several gigabytes cost
// little. If the folder is missing, the open fails and the clip still points at the path, which
// gives a piece with no file.
DJIClip sparseClip(const QString& path, qint64 bytes) {
    DJIClip clip;
    clip.videoFilePath = path;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.resize(bytes);
    }
    return clip;
}

} // namespace

TEST(QueueJobSteps, FreeSpaceIsJudgedOnTheSizesOfTheJobsPieces) {
    Fixture f;
    qint64 sharedFree = 22'000'000'000;
    // Every path reports the same free space and volume name. The two-path check says temp and
    // output share a volume, which the failure message below reports as "same volume".
    f.services.volumes = FreeSpacePreflight::Volumes{
        [&](const QString&) -> std::optional<qint64> { return sharedFree; },
        [](const QString&) -> std::optional<QString> { return QStringLiteral("Disk"); },
        [](const QString&, const QString&) {
            return true;
        }};
    auto queue = f.open();
    auto j = job(f.dir.filePath("out.mp4"));
    j.clips = {sparseClip(f.dir.filePath("a.MP4"), 6'000'000'000),
               sparseClip(f.dir.filePath("b.MP4"), 4'000'000'000),
               sparseClip(f.dir.filePath("missing/c.MP4"), 0)};
    // The third clip must have no file on disk, so it adds nothing to the job's size.
    QFile::remove(f.dir.filePath("missing/c.MP4"));

    // The 6 GB and 4 GB pieces pass with exactly 22,000,000,000 bytes free and fail one byte
    // short. The failure message counts temp and output together, while the summary shows the ~11
    // GB figure.
    EXPECT_EQ(queue->checkFreeSpace(j, "/tmp", "/out"), std::nullopt);
    sharedFree -= 1;
    EXPECT_EQ(queue->checkFreeSpace(j, "/tmp", "/out"),
              "Not enough space on Disk: 22 GB free, ~22 GB required (temp + output on same "
              "volume). Choose a different temp folder in File → Temp Folder… to split the load.");
    EXPECT_EQ(queue->preflightSummary(j, "/tmp", "/out"),
              "Temp: Disk (22 GB free), Output: same volume; need ~11 GB");
    // A job with no clips needs no space and passes.
    EXPECT_EQ(queue->checkFreeSpace(job("/o/empty.mp4"), "/tmp", "/out"), std::nullopt);
}

TEST(QueueJobSteps, StampingUsesTheFirstClipAndLogsTheDecision) {
    Fixture f;
    // The offset is UTC+2, so the 08:15:30 UTC override reads 10:15:30 on the local clock.
    f.services.calendar = [] {
        return QTimeZone(7200);
    };
    auto queue = f.open();

    DJIClip first;
    first.videoFilePath = f.dir.filePath("GX010042.MP4");
    first.family = DJIFilenameParser::CameraFamily::goPro;
    StreamParameterGuard::SegmentStreamInfo info;
    info.video.avgFrameRate = QStringLiteral("25/1");
    info.startTimecode = QStringLiteral("10:15:30:12");
    first.streamInfo = info;
    auto j = job(f.dir.filePath("out.mp4"));
    j.clips = {first};
    j.settings.dateOverride = QDateTime(QDate(2024, 5, 1), QTime(8, 15, 30, 400), Qt::UTC);

    // With stream facts present, the GoPro clip's own start timecode is taken unchanged, and the
    // date comes from the override.
    const auto [creation, timecode] = queue->resolveDateAndTimecode(j);
    EXPECT_EQ(creation, "2024-05-01T08:15:30.400Z");
    EXPECT_EQ(timecode, "10:15:30:12");
    EXPECT_EQ(messages(*queue),
              QStringList{"Date/timecode resolved from camera timecode (date from manual "
                          "override): creation_time=2024-05-01T08:15:30.400Z, "
                          "timecode=10:15:30:12"});

    // Without stream facts the rate is 30 and the camera has no say.
    j.clips[0].streamInfo.reset();
    queue->clearConsole();
    // Here the value comes from the override: 08:15:30.400 UTC is 10:15:30 local, and 0.400 s at
    // 30 fps is frame 12.
    EXPECT_EQ(queue->resolveDateAndTimecode(j).second, "10:15:30:12");
    j.settings.dateOverride = QDateTime(QDate(2024, 5, 1), QTime(8, 15, 30, 500), Qt::UTC);
    // Moving the override by 100 ms moves the frame: 0.500 s × 30 = 15, giving 10:15:30:15.
    EXPECT_EQ(queue->resolveDateAndTimecode(j).second, "10:15:30:15");

    // Both options off, or no clips: nothing at all, not even a line.
    queue->clearConsole();
    j.settings.fixCreationDate = false;
    j.settings.preserveTimecode = false;
    EXPECT_EQ(queue->resolveDateAndTimecode(j),
              (std::pair<std::optional<QString>, std::optional<QString>>{}));
    j.settings.preserveTimecode = true;
    j.clips.clear();
    EXPECT_EQ(queue->resolveDateAndTimecode(j),
              (std::pair<std::optional<QString>, std::optional<QString>>{}));
    // Neither empty case writes a console line, unlike the resolved case above.
    EXPECT_TRUE(queue->consoleLines().isEmpty());
}
