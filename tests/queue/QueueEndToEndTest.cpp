/*
 * Drives the in-process queue through whole cards and checks the results directly with ffmpeg and
 * ffprobe. Card builds the fixture media and scans it into record groups, jobs() turns each group
 * into a job, and runToEnd() processes them. Outputs are then compared with the sources by
 * per-packet video hashes read through the concat demuxer, and checked by their date tags,
 * timecodes, stitched SRT cues, console lines and saved queue file. The other tests check that a
 * source replaced after queuing is refused and that an output on another file system is published.
 */
#include "QueueRunSupport.h"

#include "Media/SRTParser.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>

#include <gtest/gtest.h>

using namespace QueueTest;
using namespace QueueRun;
using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;

namespace {

// Builds one DJI-style SRT cue: %1 fills both the index line and FrameCnt, then span and wall
// clock fill %2 and %3. For example, cue(2, ...) begins with the line "2".
QByteArray cue(int number, const QString& span, const QString& wallClock) {
    return QStringLiteral("%1\n%2\n<font>FrameCnt: %1, DiffTime: 33ms\n%3\n[iso: 100] "
                          "[latitude: 46.5] [longitude: 7.9]</font>\n\n")
        .arg(number)
        .arg(span, wallClock)
        .toUtf8();
}

// Two cues a piece, half a second each, on the camera's wall clock.
QByteArray sidecarAt(int second) {
    // The second is zero-padded to two digits, so sidecarAt(1) gives cues at 14:30:01.000 and
    // 14:30:01.500.
    const QString base = QStringLiteral("2024-03-15 14:30:%1").arg(second, 2, 10, QLatin1Char('0'));
    return cue(1, "00:00:00,000 --> 00:00:00,500", base + ".000") +
           cue(2, "00:00:00,500 --> 00:00:01,000", base + ".500");
}

// Only the creation time and, when given, the timecode are set; the other fields keep ClipSpec's
// defaults.
ClipSpec dated(const QString& creationTime, std::optional<QString> timecode = {}) {
    ClipSpec spec;
    spec.creationTime = creationTime;
    spec.timecode = std::move(timecode);
    return spec;
}

QJsonObject probeJson(const QString& file) {
    return QJsonDocument::fromJson(MediaFixture::runTool(MediaFixture::ffprobePath(),
                                                         {"-v", "error", "-print_format", "json",
                                                          "-show_format", "-show_streams", file}))
        .object();
}

QString formatTag(const QString& file, const QString& tag) {
    // A missing tag yields an empty string, because an absent JSON value converts to an empty
    // QString.
    return probeJson(file)["format"].toObject()["tags"].toObject()[tag].toString();
}

// The start timecode, wherever the container keeps it.
QString timecodeOf(const QString& file) {
    for (const QJsonValue& stream : probeJson(file)["streams"].toArray()) {
        const QString timecode = stream.toObject()["tags"].toObject()["timecode"].toString();
        if (!timecode.isEmpty()) {
            return timecode;
        }
    }
    return formatTag(file, QStringLiteral("timecode"));
}

qint64 durationMs(const QString& file) {
    // ffprobe reports the duration as seconds in a string; for example, "2.002000" becomes 2002 ms
    // after rounding.
    return qRound64(probeJson(file)["format"].toObject()["duration"].toString().toDouble() * 1000);
}

// The hashes of the kept streams, packet by packet, read by stream copy.
QByteArray streamHash(const QStringList& inputArguments) {
    // Mapping 0:v leaves out the other streams, and stream copy into the streamhash muxer hashes
    // packet data only. Container tags such as the stamped dates therefore do not affect the
    // result, which goes to standard output.
    QStringList args{"-v", "error", "-nostdin"};
    args << inputArguments
         << QStringList{"-map", "0:v", "-c", "copy", "-f", "streamhash", "-hash", "sha256", "-"};
    return MediaFixture::runTool(MediaFixture::ffmpegPath(), args);
}

QByteArray sourcesHash(const QList<DJIClip>& clips, const QTemporaryDir& scratch) {
    // The sources are read one after another by the concat demuxer from a list file. -safe 0 lets
    // the list hold absolute paths, and the file sits in the caller's scratch folder so it is
    // removed with it.
    QByteArray list;
    for (const DJIClip& clip : clips) {
        list += "file '" + clip.videoFilePath.toUtf8() + "'\n";
    }
    const QString listFile = scratch.filePath(QStringLiteral("list.txt"));
    writeFile(listFile, list);
    return streamHash({"-f", "concat", "-safe", "0", "-auto_convert", "0", "-i", listFile});
}

QByteArray fileHash(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An unreadable file gives the hash of no data rather than an error.
    if (file.open(QIODevice::ReadOnly)) {
        hash.addData(&file);
    }
    return hash.result();
}

// A card with a DJI recording cut into three pieces (the first two at the
// camera's split size, as sparse files) with telemetry sidecars, a GoPro
// recording in three chapters with running timecodes, and a single clip.
struct Card {
    MediaFixture card;
    QList<RecordGroup> groups;

    Card() {
        // %1 is the piece index and %2 its number, so piece 0 is DJI_20240315143000_0001_D.MP4;
        // each piece's sidecar and creation time are one second later than the previous piece's.
        const QString dji = QStringLiteral("DCIM/100MEDIA/DJI_2024031514300%1_000%2_D.MP4");
        for (int i = 0; i < 3; ++i) {
            const QString path =
                card.makeClipWithSidecar(dji.arg(i).arg(i + 1), sidecarAt(i),
                                         dated(QStringLiteral("2024-03-15T14:30:0%1Z").arg(i)));
            if (i < 2) {
                QFile(path).resize(3'900'000'000);
            }
        }
        for (int i = 0; i < 3; ++i) {
            // Chapters GX010042 to GX030042 start one second apart in both creation time and
            // timecode, from 10:00:00:00 onward.
            card.makeClip(QStringLiteral("DCIM/100GOPRO/GX0%1").arg(i + 1) + "0042.MP4",
                          dated(QStringLiteral("2024-03-15T10:00:0%1Z").arg(i),
                                QStringLiteral("10:00:0%1:00").arg(i)));
        }
        card.makeClip(QStringLiteral("DCIM/101MEDIA/DJI_0007.MP4"),
                      dated(QStringLiteral("2024-03-16T09:00:00Z")));
        // scan() groups the card's clips into recordings; the test below expects three groups: the
        // GoPro chapters, the DJI pieces, then the single clip.
        groups = scan(card.root());
    }

    // One job per recording, named after its first piece.
    QList<ConversionJob> jobs(const QString& outputFolder) const {
        QList<ConversionJob> out;
        for (const RecordGroup& group : groups) {
            out.append(jobFor(group, outputFolder, group.clips.first().stem));
        }
        return out;
    }
};

// The fixture's GoPro chapters carry no telemetry stream, which the
// verifier cannot vouch for; their byte-exact hash still has to match.
VerificationStatus expectedVerification(const ConversionJob& job) {
    // A non-GoPro job must be verified outright. A GoPro job must have used the thorough tier,
    // passed every hash-match check, and end with this exact warning.
    if (job.clips.first().family != DJIFilenameParser::CameraFamily::goPro) {
        return VerificationStatus::verified();
    }
    const SourceTargetResult& result = *job.sourceTargetResult;
    EXPECT_EQ(result.tier, SourceTargetResult::Tier::thorough);
    for (const VerificationCheck& check : result.checks) {
        if (check.kind == VerificationCheck::Kind::hashMatch) {
            EXPECT_EQ(check.severity, CheckSeverity::pass);
        }
    }
    return VerificationStatus::warning(
        QStringLiteral("telemetry not verified — stream layout unknown"));
}

std::unique_ptr<QueueManager> openQueue(Fixture& f) {
    // The calendar service is pinned to UTC, so the dates and timecodes expected below do not
    // depend on the time zone of the machine running the test.
    f.services.calendar = [] {
        return QTimeZone::utc();
    };
    return f.open();
}

} // namespace

TEST(QueueEndToEnd, ACardIsJoinedStampedStitchedAndVerified) {
    Card c;
    QStringList found;
    for (const RecordGroup& group : c.groups) {
        QStringList stems;
        for (const DJIClip& clip : group.clips) {
            stems << clip.stem;
        }
        found << stems.join('+');
    }
    // The stems of each group are joined by '+', in scan order: the GoPro chapters, the three DJI
    // pieces by their timestamps, then the lone clip.
    ASSERT_EQ(found.join(" ").toStdString(),
              QStringList({"GX010042+GX020042+GX030042",
                           "DJI_20240315143000_0001_D+DJI_20240315143001_0002_D+"
                           "DJI_20240315143002_0003_D",
                           "DJI_0007"})
                  .join(" ")
                  .toStdString());
    Fixture f;
    auto queue = openQueue(f);
    const QString out = c.card.makeFolder(QStringLiteral("out"));
    for (const ConversionJob& job : c.jobs(out)) {
        queue->addJob(job);
    }

    runToEnd(*queue);

    // Only the DJI recording has sidecars, so it alone gets an .SRT beside its output. The sorted
    // listing holds nothing else, and no staging folder remains.
    EXPECT_EQ(visibleFiles(out), (QStringList{"DJI_0007.mp4", "DJI_20240315143000_0001_D.SRT",
                                              "DJI_20240315143000_0001_D.mp4", "GX010042.mp4"}));
    EXPECT_TRUE(stagingFolders(out).isEmpty());
    QTemporaryDir scratch;
    for (const ConversionJob& job : queue->jobs()) {
        const QString name = job.outputFileName();
        EXPECT_EQ(job.status, JobStatus::completed()) << name.toStdString();
        EXPECT_EQ(job.verificationStatus, expectedVerification(job)) << name.toStdString();
        ASSERT_TRUE(job.sourceTargetResult.has_value());
        // The joined video's packets must hash the same as the sources read one after another
        // through the concat demuxer.
        EXPECT_EQ(streamHash({"-i", job.destinationPathString}), sourcesHash(job.clips, scratch))
            << name.toStdString();
        EXPECT_EQ(linesStartingWith(*queue, "SUCCESS: " + name).size(), 1);
    }

    // Dates and timecodes: the DJI telemetry's first cue, the GoPro camera's own.
    const QString dji = out + "/DJI_20240315143000_0001_D.mp4";
    EXPECT_EQ(formatTag(dji, "creation_time"), "2024-03-15T14:30:00.000000Z");
    // 14:30:00.000 read in UTC gives creation_time 2024-03-15T14:30:00.000000Z and timecode
    // 14:30:00:00, while the GoPro output keeps its first chapter's 10:00:00:00.
    EXPECT_EQ(timecodeOf(dji), "14:30:00:00");
    EXPECT_EQ(timecodeOf(out + "/GX010042.mp4"), "10:00:00:00");
    EXPECT_EQ(formatTag(out + "/GX010042.mp4", "creation_time"), "2024-03-15T10:00:00.000000Z");

    // One sidecar on the joined timeline: every piece's cues, shifted by the
    // durations of the pieces before it.
    const SRTParser::Document stitched =
        SRTParser::parse(QString::fromUtf8(readFile(out + "/DJI_20240315143000_0001_D.SRT")));
    ASSERT_EQ(stitched.cues.size(), 6);
    const QList<DJIClip>& pieces = c.groups.at(1).clips;
    const qint64 first = durationMs(pieces.at(0).videoFilePath);
    const qint64 second = durationMs(pieces.at(1).videoFilePath);
    // Each piece has cues at 0 and 500 ms. With two 1000 ms pieces, for example, shifting by the
    // earlier pieces gives starts of 0, 500, 1000, 1500, 2000 and 2500.
    const QList<std::int64_t> starts{
        0, 500, first, first + 500, first + second, first + second + 500};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(stitched.cues.at(i).index, i + 1);
        EXPECT_EQ(stitched.cues.at(i).startMilliseconds, starts.at(i)) << i;
    }
    // Cue 3 is the second piece's first cue, so it keeps the wall clock that piece's sidecar gave,
    // 14:30:01.000; only its timeline start is shifted.
    EXPECT_EQ(stitched.cues.at(2).wallClock, SRTParser::wallClock("2024-03-15 14:30:01.000"));

    const QStringList lines = messages(*queue);
    EXPECT_TRUE(lines.contains("Stitching telemetry (.SRT) for DJI_20240315143000_0001_D.mp4…"));
    EXPECT_TRUE(lines.contains("SRT sidecar written: DJI_20240315143000_0001_D.SRT"));
    EXPECT_TRUE(lines.contains("SRT stitch: 6 cues across 3 segments"));
    EXPECT_EQ(linesStartingWith(*queue, "✓ ").size(), 2);
    // Here the join needs no move to its destination; the test on another file system below
    // expects this line.
    EXPECT_TRUE(linesStartingWith(*queue, "Moving joined file").isEmpty());

    // The queue file holds each outcome.
    const QJsonArray saved = QJsonDocument::fromJson(readFile(f.queueFile())).array();
    ASSERT_EQ(saved.size(), 3);
    for (const QJsonValue& value : saved) {
        const QJsonObject job = value.toObject();
        EXPECT_EQ(job["status"].toObject()["type"].toString(), "completed");
        EXPECT_EQ(job["verificationStatus"].toObject()["type"].toString(),
                  job["folderName"].toString().startsWith("GX") ? "warning" : "verified");
        EXPECT_EQ(job["actualOutputPathStrings"].toArray().size(), 1);
    }

    // The same recordings again: new names beside the first outputs, which
    // stay exactly as they were.
    QHash<QString, QByteArray> before;
    // Every first-run output is hashed so the test can show that the second run leaves their bytes
    // untouched.
    for (const QString& name : visibleFiles(out)) {
        before.insert(name, fileHash(out + "/" + name));
    }
    // Finished jobs are cleared before the same jobs are added again, so the queue holds only the
    // new three.
    queue->clearFinishedJobs();
    for (const ConversionJob& job : c.jobs(out)) {
        queue->addJob(job);
    }
    runToEnd(*queue);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_EQ(fileHash(out + "/" + it.key()), it.value()) << it.key().toStdString();
    }
    // Each second output takes the first free candidate, " (1)", and the DJI sidecar follows its
    // video's new name.
    EXPECT_EQ(visibleFiles(out),
              (QStringList{"DJI_0007 (1).mp4", "DJI_0007.mp4", "DJI_20240315143000_0001_D (1).SRT",
                           "DJI_20240315143000_0001_D (1).mp4", "DJI_20240315143000_0001_D.SRT",
                           "DJI_20240315143000_0001_D.mp4", "GX010042 (1).mp4", "GX010042.mp4"}));
    for (const ConversionJob& job : queue->jobs()) {
        EXPECT_EQ(job.verificationStatus, expectedVerification(job));
    }
}

TEST(QueueEndToEnd, ASourceSwappedAfterQueuingIsRefused) {
    MediaFixture card;
    Fixture f;
    auto queue = openQueue(f);
    const QString out = card.makeFolder(QStringLiteral("out"));
    queue->addJob(clipJob(card, QStringLiteral("DCIM/100MEDIA/DJI_0007.MP4"), out, "swapped"));
    // Another card in the reader, with a file of the same name.
    ClipSpec other;
    other.pattern = QStringLiteral("smptebars");
    const QString replacement = card.makeClip(QStringLiteral("other/DJI_0007.MP4"), other);
    const QString original = card.path(QStringLiteral("DCIM/100MEDIA/DJI_0007.MP4"));
    // Deleting the queued file and renaming the other one into its place keeps the same path and
    // name but changes the content under it.
    ASSERT_TRUE(QFile::remove(original));
    ASSERT_TRUE(QFile::rename(replacement, original));

    runToEnd(*queue);

    // The job fails with a message telling the user to re-add the recording, and no line starting
    // "Transient error" is logged for it.
    EXPECT_EQ(queue->jobs().first().status,
              JobStatus::failed("Source file changed before joining: DJI_0007.MP4. The card may "
                                "have been swapped or the file replaced — re-add the recording "
                                "and try again."));
    EXPECT_TRUE(messages(*queue).contains("REFUSED: DJI_0007.MP4 changed since it was queued — "
                                          "not joining stale/mismatched source"));
    EXPECT_TRUE(linesStartingWith(*queue, "Transient error").isEmpty());
    EXPECT_TRUE(visibleFiles(out).isEmpty());
    EXPECT_TRUE(stagingFolders(out).isEmpty());
}

TEST(QueueEndToEnd, AnOutputOnAnotherFileSystemIsCopiedIntoPlace) {
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    const QStorageInfo temp(QDir::tempPath());
    // The test needs /dev/shm to be writable and on a different device from the temporary folder;
    // otherwise it is skipped rather than failed.
    if (!shm.isValid() || !QFileInfo(QStringLiteral("/dev/shm")).isWritable() ||
        shm.device() == temp.device()) {
        GTEST_SKIP() << "no writable file system apart from the temporary folder's (/dev/shm)";
    }
    QTemporaryDir out(QStringLiteral("/dev/shm/quorvel-test-XXXXXX"));
    ASSERT_TRUE(out.isValid());
    MediaFixture card;
    const QString sidecar = "1\n00:00:00,000 --> 00:00:01,000\n2024-03-15 14:30:00.000\n\n";
    card.makeClipWithSidecar(QStringLiteral("DCIM/100MEDIA/DJI_0001.MP4"), sidecar.toUtf8());
    Fixture f;
    auto queue = openQueue(f);
    queue->addJob(jobFor(scan(card.root()).first(), out.path(), QStringLiteral("moved")));
    // Staging folders already in the temporary folder before the run are noted, so only the ones
    // this run leaves count against it.
    const QStringList tempBefore = stagingFolders(QDir::tempPath());
    QList<double> progress;
    // Records the first job's progress each time it changes, dropping repeated values from
    // jobsChanged signals that leave it the same.
    QObject::connect(queue.get(), &QueueManager::jobsChanged, queue.get(), [&] {
        if (!queue->jobs().isEmpty() &&
            (progress.isEmpty() || progress.last() != queue->jobs().first().progress)) {
            progress.append(queue->jobs().first().progress);
        }
    });

    runToEnd(*queue);

    const ConversionJob& job = queue->jobs().first();
    EXPECT_EQ(job.status, JobStatus::completed());
    EXPECT_EQ(job.verificationStatus, VerificationStatus::verified());
    EXPECT_EQ(visibleFiles(out.path()), (QStringList{"moved.SRT", "moved.mp4"}));
    EXPECT_TRUE(stagingFolders(out.path()).isEmpty());
    for (const QString& left : stagingFolders(QDir::tempPath())) {
        EXPECT_TRUE(tempBefore.contains(left)) << left.toStdString();
    }
    EXPECT_TRUE(messages(*queue).contains("Moving joined file to destination → moved.mp4"));
    QTemporaryDir scratch;
    EXPECT_EQ(streamHash({"-i", job.destinationPathString}), sourcesHash(job.clips, scratch));
    // The join fills the first half, the copy the second.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(progress.contains(0.5));
}
