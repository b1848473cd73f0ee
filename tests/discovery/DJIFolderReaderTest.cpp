/*
 * Tests discovery end to end on fixture cards. It covers which folders are scanned, how entries
 * are classified and paired with sidecars, and how probe failures and unusable durations become
 * errors. It also covers how files that change during a read are queued for retry, and how
 * fileGeneration records size, modification time and identity. Many tests inject a probe that
 * wraps the real probeMetadataBlocking or returns a fixed Result, so a file can be changed between
 * its size being read and the probe finishing. Results are checked through errors, retryPaths,
 * metadataGenerations, skippedNonDJI and the groups.
 */
#include "Discovery/DJIFolderReader.h"
#include "Discovery/WatchDiscovery.h"

#include "MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using DJIFolderReader::Discovery;
using DJIFolderReader::ProbedMetadata;
using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;

namespace {

// The root itself becomes ".", and every other path is given relative to it, so expectations do
// not depend on the fixture's location.
QStringList relativeTo(const QString& root, const QStringList& paths) {
    QStringList relative;
    for (const QString& path : paths) {
        relative << QDir(root).relativeFilePath(path);
    }
    return relative;
}

// Each error is shown as "file name: message" without its folder, so expectations read the same on
// any fixture root.
QStringList errorMessages(const Discovery& discovery) {
    QStringList messages;
    for (const ClipParseError& error : discovery.errors) {
        messages << QFileInfo(error.filePathString).fileName() + ": " + error.errorMessage;
    }
    return messages;
}

// Returns a pointer into discovery's groups, valid only while that Discovery lives, or nullptr
// when no clip has the path.
const DJIClip* clipNamed(const Discovery& discovery, const QString& relativePath,
                         const MediaFixture& card) {
    for (const RecordGroup& group : discovery.groups) {
        for (const DJIClip& clip : group.clips) {
            if (clip.videoFilePath == card.path(relativePath)) {
                return &clip;
            }
        }
    }
    return nullptr;
}

// A probe that reads the file for real and then lets the test do something to
// it, as another program might while discovery waits for ffprobe.
DJIFolderReader::MetadataProbe probeThen(std::function<void(const QString&)> meanwhile) {
    // meanwhile is captured by value so the returned probe can outlive the caller's function
    // object. The real probe runs before meanwhile, so the change lands after the metadata was
    // read.
    return [meanwhile](const QString& path) {
        auto result = DJIFolderReader::probeMetadataBlocking(path);
        meanwhile(path);
        return result;
    };
}

// What a camera still writing, or a copy still running, does to a file.
void grow(const QString& path) {
    QFile file(path);
    // Opening for append leaves the contents in place and adds four bytes. A failed ASSERT here
    // returns only from grow.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
}

ClipSpec dated(const QString& creationTime) {
    ClipSpec spec;
    spec.creationTime = creationTime;
    return spec;
}

} // namespace

TEST(DJIFolderReader, FindsMediaFoldersOneLevelBelowTheRootAndDCIM) {
    struct Layout {
        const char* name;
        QStringList files;
        QStringList expected; // relative to the root; "." is the root itself
    };
    // Expected folders per layout, in the order mediaFolders returns them.
    const std::vector<Layout> layouts{
        {"a root holding a video is scanned alone",
         {"DJI_0001.MP4", "DCIM/100MEDIA/DJI_0002.MP4"},
         {"."}},
        {"card: DCIM's media folders in name order",
         {"DCIM/101MEDIA/DJI_0001.MP4", "DCIM/100MEDIA/DJI_0001.MP4", "DCIM/EMPTY/notes.txt"},
         {"DCIM/100MEDIA", "DCIM/101MEDIA"}},
        {"media folders of DCIM and of the root together",
         {"DCIM/100GOPRO/GX010001.MP4", "copied/DJI_0001.MOV"},
         {"DCIM/100GOPRO", "copied"}},
        {"two levels down is never found", {"DCIM/100MEDIA/SUB/DJI_0001.MP4"}, {"."}},
        {"sidecars alone make no media folder", {"DCIM/100MEDIA/DJI_0001.SRT"}, {"."}},
    };
    for (const Layout& layout : layouts) {
        MediaFixture card;
        for (const QString& file : layout.files) {
            card.writeFile(file, "x");
        }
        EXPECT_EQ(relativeTo(card.root(), DJIFolderReader::mediaFolders(card.root())),
                  layout.expected)
            << layout.name;
    }
    // A missing root is returned as the only folder rather than as an empty list.
    EXPECT_EQ(DJIFolderReader::mediaFolders("/nonexistent/card"), QStringList{"/nonexistent/card"});
}

TEST(DJIFolderReader, DiscoversARealCard) {
    MediaFixture card;
    // A DJI recording cut for size: a full first piece (sparse, 3.9 GB) and a
    // second piece written one second later.
    const QString first = card.makeClipWithSidecar("DCIM/100MEDIA/DJI_20240315143000_0001_D.MP4",
                                                   "1\n", dated("2024-03-15T14:30:00Z"));
    // The first piece is made full-sized so the second piece, dated a second later, chains onto
    // it.
    ASSERT_TRUE(QFile(first).resize(3'900'000'000));
    card.makeClip("DCIM/100MEDIA/DJI_20240315143001_0002_D.MP4", dated("2024-03-15T14:30:01Z"));
    card.writeFile("DCIM/100MEDIA/DJI_20240315143000_0001_D.LRF", "proxy");
    // GoPro chapters of file number 0042 whose timecodes continue.
    ClipSpec chapter;
    chapter.timecode = "10:00:00:00";
    // The second chapter's timecode is one second later, so the chapters chain when the fixture
    // clip lasts one second, as the duration check below expects.
    card.makeClip("DCIM/100GOPRO/GX010042.MP4", chapter);
    chapter.timecode = "10:00:01:00";
    card.makeClip("DCIM/100GOPRO/GX020042.MP4", chapter);
    // A legacy DJI name in a folder of copied files.
    card.makeClip("DCIM/101MEDIA/DJI_0007.MOV");

    // Runs the coroutine discovery to completion through QCoro::waitFor.
    const Discovery discovery = QCoro::waitFor(DJIFolderReader::discover(card.root(), nullptr));

    EXPECT_TRUE(discovery.errors.isEmpty()) << errorMessages(discovery).join('\n').toStdString();
    EXPECT_TRUE(discovery.retryPaths.isEmpty());
    ASSERT_EQ(discovery.groups.size(), 3);
    QStringList summary;
    for (const RecordGroup& group : discovery.groups) {
        QStringList stems;
        for (const DJIClip& clip : group.clips) {
            stems << clip.stem;
        }
        summary << QString::number(group.groupIndex) + ":" + stems.join('+');
    }
    // Without dates on both sides recordings go by index, then by stem.
    EXPECT_EQ(summary, (QStringList{"1:DJI_20240315143000_0001_D+DJI_20240315143001_0002_D",
                                    "2:GX010042+GX020042", "3:DJI_0007"}));

    const DJIClip* piece =
        clipNamed(discovery, "DCIM/100MEDIA/DJI_20240315143000_0001_D.MP4", card);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->srtFilePath, card.path("DCIM/100MEDIA/DJI_20240315143000_0001_D.SRT"));
    EXPECT_EQ(piece->lrfFilePath, card.path("DCIM/100MEDIA/DJI_20240315143000_0001_D.LRF"));
    EXPECT_EQ(piece->variantSuffix, "D");
    EXPECT_EQ(piece->index, 1);
    EXPECT_TRUE(piece->filenameTimestamp.has_value());
    EXPECT_EQ(piece->creationDate, QDateTime(QDate(2024, 3, 15), QTime(14, 30, 0), Qt::UTC));
    EXPECT_DOUBLE_EQ(double(piece->durationValue) / piece->durationTimescale, 1.0);
    ASSERT_TRUE(piece->streamInfo.has_value());
    EXPECT_EQ(piece->streamInfo->video.codecName, "h264");
    // The fixture stream is 160 pixels wide; resizing the file left the probed stream unchanged.
    EXPECT_EQ(piece->streamInfo->video.width, 160);
    EXPECT_FALSE(piece->cameraModel.has_value());

    const DJIClip* gopro = clipNamed(discovery, "DCIM/100GOPRO/GX020042.MP4", card);
    ASSERT_NE(gopro, nullptr);
    EXPECT_EQ(gopro->family, DJIFilenameParser::CameraFamily::goPro);
    EXPECT_EQ(gopro->recordingNumber, 42);
    EXPECT_EQ(gopro->streamInfo->startTimecode, "10:00:01:00");
    // No creationTime was given in the chapter spec, so the GoPro clip has no creation date.
    EXPECT_FALSE(gopro->creationDate.has_value());

    // One generation per clip, keyed by its path, holding the size read before the probe.
    EXPECT_EQ(discovery.metadataGenerations.size(), 5);
    // The recorded size is the resized 3,900,000,000 bytes, read before the probe.
    EXPECT_EQ(discovery.metadataGenerations.value(first).sample.size, 3'900'000'000);
    for (const RecordGroup& group : discovery.groups) {
        for (const DJIClip& clip : group.clips) {
            EXPECT_TRUE(discovery.metadataGenerations.contains(clip.videoFilePath));
        }
    }

    // WatchDiscovery::from carries the groups, generations and retry paths over as discovery found
    // them.
    const WatchDiscovery watch = WatchDiscovery::from(discovery);
    EXPECT_EQ(watch.groups.size(), 3);
    EXPECT_EQ(watch.generations, discovery.metadataGenerations);
    EXPECT_EQ(watch.retryPaths, discovery.retryPaths);
}

TEST(DJIFolderReader, ClassifiesEntriesByName) {
    MediaFixture card;
    const QString folder = "DCIM/100MEDIA/";
    card.makeClip(folder + "DJI_0001.MP4");
    // A lower-case .srt still pairs with the upper-case video name.
    card.writeFile(folder + "dji_0001.srt", "1\n");
    card.writeFile(folder + "DJI_0001.LRF", "proxy");
    // An AppleDouble "._" file is neither a clip, an error nor a listed skip.
    card.writeFile(folder + "._DJI_0001.MP4", "resource fork");
    card.writeFile(folder + "IMG_0001.MP4", "x");
    card.writeFile(folder + "CLIP.lrf", "x");
    card.writeFile(folder + "NOTES.TXT", "x");
    card.writeFile(folder + "DJI_0001.JPG", "x");
    card.makeClip(folder + "GX010001.MP4");
    card.writeFile(folder + "GL010001.LRF", "x");
    card.writeFile(folder + "GX010001.THM", "x");

    const Discovery discovery = DJIFolderReader::discoverBlocking(card.root());

    QStringList skipped = discovery.skippedNonDJI;
    skipped.sort();
    // Only these three names are listed as skipped. NOTES.TXT, DJI_0001.JPG, the "._" file and the
    // .THM are dropped without being listed.
    EXPECT_EQ(skipped, (QStringList{"CLIP.lrf", "GL010001.LRF", "IMG_0001.MP4"}));
    EXPECT_TRUE(discovery.errors.isEmpty()) << errorMessages(discovery).join('\n').toStdString();
    EXPECT_EQ(DJIFolderReader::totalClipCount(discovery.groups), 2);
    const DJIClip* dji = clipNamed(discovery, folder + "DJI_0001.MP4", card);
    ASSERT_NE(dji, nullptr);
    EXPECT_EQ(dji->srtFilePath, card.path(folder + "dji_0001.srt"));
    EXPECT_EQ(dji->lrfFilePath, card.path(folder + "DJI_0001.LRF"));
    const DJIClip* gopro = clipNamed(discovery, folder + "GX010001.MP4", card);
    ASSERT_NE(gopro, nullptr);
    // The GoPro low-resolution file GL010001.LRF is not attached to the GX chapter.
    EXPECT_FALSE(gopro->lrfFilePath.has_value());
}

TEST(DJIFolderReader, SidecarsStayWithTheirOwnFolder) {
    MediaFixture card;
    card.makeClipWithSidecar("DCIM/100MEDIA/DJI_0001.MP4", "1\nfirst card folder\n");
    card.makeClipWithSidecar("DCIM/101MEDIA/DJI_0001.MP4", "1\nsecond card folder\n");
    // A video without a sidecar of its own still finds one elsewhere on the card.
    card.makeClip("DCIM/101MEDIA/DJI_0002.MP4");
    // This sidecar has no video in its own folder, and DJI_0002.MP4 in 101MEDIA has no sidecar of
    // its own.
    card.writeFile("DCIM/100MEDIA/DJI_0002.SRT", "1\n");

    const Discovery discovery = DJIFolderReader::discoverBlocking(card.root());

    ASSERT_TRUE(discovery.errors.isEmpty()) << errorMessages(discovery).join('\n').toStdString();
    for (const char* folder : {"DCIM/100MEDIA/", "DCIM/101MEDIA/"}) {
        const DJIClip* clip = clipNamed(discovery, QString(folder) + "DJI_0001.MP4", card);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->srtFilePath, card.path(QString(folder) + "DJI_0001.SRT")) << folder;
    }
    const DJIClip* borrower = clipNamed(discovery, "DCIM/101MEDIA/DJI_0002.MP4", card);
    ASSERT_NE(borrower, nullptr);
    // With no sidecar beside it, the video takes the matching one from the other folder.
    EXPECT_EQ(borrower->srtFilePath, card.path("DCIM/100MEDIA/DJI_0002.SRT"));
}

TEST(DJIFolderReader, BadVideosBecomeErrorsWithoutStoppingTheOthers) {
    MediaFixture card;
    const QString folder = "DCIM/100MEDIA/";
    card.makeClip(folder + "DJI_0001.MP4");
    card.writeFile(folder + "DJI_0002.MP4", "");                   // zero length
    card.writeFile(folder + "DJI_0003.MP4", "not a video at all"); // text under a camera name
    card.makeFolder(folder + "DJI_0004.MOV");                      // a folder named like a video

    const Discovery discovery = DJIFolderReader::discoverBlocking(card.root());

    QStringList messages = errorMessages(discovery);
    messages.sort();
    // Each bad entry, the folder included, fails in ffprobe with exit code 1 and is reported under
    // its own name.
    EXPECT_EQ(messages,
              (QStringList{"DJI_0002.MP4: ffprobe failed: exit code 1 for DJI_0002.MP4",
                           "DJI_0003.MP4: ffprobe failed: exit code 1 for DJI_0003.MP4",
                           "DJI_0004.MOV: ffprobe failed: exit code 1 for DJI_0004.MOV"}));
    EXPECT_TRUE(discovery.retryPaths.isEmpty()) << "nothing changed while it was read";
    EXPECT_EQ(DJIFolderReader::totalClipCount(discovery.groups), 1);
    // Only the one good clip gets a generation.
    EXPECT_EQ(discovery.metadataGenerations.keys(),
              QStringList{card.path(folder + "DJI_0001.MP4")});
}

TEST(DJIFolderReader, FilesThatChangeWhileReadAreRetried) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> meanwhile;
        QString expectedMessage;
        bool retried;
    };
    // Each case alters the file after the real probe. A change of size, of date, or of identity
    // alone (a same-size copy with the same times but a new inode) makes the clip an error and a
    // retry path, with no generation and no group.
    const std::vector<Case> cases{
        {"grows", grow, "File changed while reading metadata", true},
        {"vanishes", [](const QString& path) { QFile::remove(path); },
         "File changed while reading metadata", true},
        {"is replaced by a file of the same size and date",
         [](const QString& path) {
             // Captures the original times so the replacement copy can carry them unchanged.
             struct stat before {};
             ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
             const QString copy = path + ".copy";
             ASSERT_TRUE(QFile::copy(path, copy));
             // utimensat sets access and modification times to the original's exactly, so only the
             // inode tells the files apart.
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(copy, path));
         },
         "File changed while reading metadata", true},
        {"is left alone", [](const QString&) {}, QString(), false},
    };
    for (const Case& test : cases) {
        MediaFixture card;
        const QString video = card.makeClip("DJI_0001.MP4");
        const Discovery discovery =
            DJIFolderReader::discoverBlocking(card.root(), probeThen(test.meanwhile));
        EXPECT_EQ(errorMessages(discovery),
                  test.expectedMessage.isEmpty()
                      ? QStringList()
                      : QStringList{"DJI_0001.MP4: " + test.expectedMessage})
            << test.name;
        EXPECT_EQ(discovery.retryPaths, test.retried ? QStringList{video} : QStringList())
            << test.name;
        EXPECT_EQ(discovery.metadataGenerations.contains(video), !test.retried) << test.name;
        EXPECT_EQ(discovery.groups.size(), test.retried ? 0 : 1) << test.name;
    }
}

TEST(DJIFolderReader, ProbeFailuresAndUnusableDurations) {
    struct Case {
        const char* name;
        Result<ProbedMetadata, QString> probed;
        bool fileChanges;
        QString expectedMessage;
        bool retried;
    };
    // Durations of 0/600, 100/0 (zero timescale) and -5/600 are all rejected. A probe error's own
    // message passes through unchanged. Only the cases where the file also grows are retried.
    const std::vector<Case> cases{
        {"zero duration", ProbedMetadata{MediaTime{0, 600}, {}, {}}, false,
         "Could not read a valid duration", false},
        {"invalid duration", ProbedMetadata{MediaTime{100, 0}, {}, {}}, false,
         "Could not read a valid duration", false},
        {"negative duration", ProbedMetadata{MediaTime{-5, 600}, {}, {}}, false,
         "Could not read a valid duration", false},
        {"probe error", QString("The operation could not be completed"), false,
         "The operation could not be completed", false},
        {"probe error while the file grows", QString("Cannot open"), true, "Cannot open", true},
        {"zero duration while the file grows", ProbedMetadata{MediaTime{0, 600}, {}, {}}, true,
         "Could not read a valid duration", true},
    };
    for (const Case& test : cases) {
        MediaFixture card;
        // A one-byte file is enough, since every case replaces the probe.
        const QString video = card.writeFile("DJI_0001.MP4", "x");
        const Discovery discovery =
            DJIFolderReader::discoverBlocking(card.root(), [&](const QString& path) {
                if (test.fileChanges) {
                    grow(path);
                }
                return test.probed;
            });
        EXPECT_EQ(errorMessages(discovery), QStringList{"DJI_0001.MP4: " + test.expectedMessage})
            << test.name;
        EXPECT_EQ(discovery.retryPaths, test.retried ? QStringList{video} : QStringList())
            << test.name;
        EXPECT_TRUE(discovery.groups.isEmpty());
        EXPECT_TRUE(discovery.metadataGenerations.isEmpty());
    }
}

TEST(DJIFolderReader, AVideoGoneBeforeItsTurnIsRetriedOnlyWhenItReadWell) {
    // The first video's read removes the second, so the second has no
    // generation before its own read (nor after it).
    struct Case {
        const char* name;
        Result<ProbedMetadata, QString> secondRead;
        QString expectedMessage;
        bool retried;
    };
    // When the probe still returns metadata for the deleted file, that file has no generation, so
    // it counts as changed and is retried. When the probe fails, its own message stands and there
    // is no retry.
    const std::vector<Case> cases{
        {"read well", ProbedMetadata{MediaTime{1000, 1000}, {}, {}},
         "File changed while reading metadata", true},
        {"read failed", QString("No such file or directory"), "No such file or directory", false},
    };
    for (const Case& test : cases) {
        MediaFixture card;
        const QStringList videos{card.makeClip("DJI_0001.MP4"), card.makeClip("DJI_0002.MP4")};
        QString first;
        const Discovery discovery = DJIFolderReader::discoverBlocking(
            card.root(), [&](const QString& path) -> Result<ProbedMetadata, QString> {
                // The first call, whichever video it gets, deletes the other video before probing
                // its own.
                if (first.isEmpty()) {
                    first = path;
                    // indexOf picks the other of the two videos: index 0 gives 1, anything else
                    // gives 0.
                    QFile::remove(videos.at(videos.indexOf(path) == 0 ? 1 : 0));
                    return DJIFolderReader::probeMetadataBlocking(path);
                }
                return test.secondRead;
            });
        // The second video is the one the first call deleted.
        const QString second = videos.at(videos.indexOf(first) == 0 ? 1 : 0);
        EXPECT_EQ(errorMessages(discovery),
                  QStringList{QFileInfo(second).fileName() + ": " + test.expectedMessage})
            << test.name;
        EXPECT_EQ(discovery.retryPaths, test.retried ? QStringList{second} : QStringList())
            << test.name;
        EXPECT_EQ(discovery.metadataGenerations.keys(), QStringList{first}) << test.name;
    }
}

TEST(DJIFolderReader, EmptyOrMissingFoldersGiveAnEmptyDiscovery) {
    MediaFixture card;
    card.writeFile("DCIM/100MEDIA/DJI_0001.SRT", "1\n");
    bool probed = false;
    auto probe = [&](const QString&) -> Result<ProbedMetadata, QString> {
        probed = true;
        return QString("unexpected");
    };
    // Three roots with no video: a card holding only a sidecar, a missing folder, and a plain
    // file.
    for (const QString& root :
         {card.root(), card.path("missing"), card.path("DCIM/100MEDIA/DJI_0001.SRT")}) {
        const Discovery discovery = DJIFolderReader::discoverBlocking(root, probe);
        EXPECT_TRUE(discovery.groups.isEmpty());
        EXPECT_TRUE(discovery.errors.isEmpty());
        EXPECT_TRUE(discovery.skippedNonDJI.isEmpty());
        EXPECT_TRUE(discovery.metadataGenerations.isEmpty());
    }
    // The probe is never called for any of the three roots.
    EXPECT_FALSE(probed);
}

TEST(DJIFolderReader, UnreadableFoldersContributeNothing) {
    // The root user reads a folder even with mode 0, so the test cannot lock anything there.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    MediaFixture card;
    card.makeClip("DCIM/100MEDIA/DJI_0001.MP4");
    card.makeClip("DCIM/101MEDIA/DJI_0001.MP4");
    const QString locked = card.path("DCIM/101MEDIA");
    // Mode 0 makes 101MEDIA unreadable. Its clip is then left out silently, with no error
    // reported.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    const Discovery discovery = DJIFolderReader::discoverBlocking(card.root());
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(DJIFolderReader::totalClipCount(discovery.groups), 1);
    EXPECT_TRUE(discovery.errors.isEmpty());
}

TEST(WatchFileGeneration, ComparesSizeDateAndIdentity) {
    MediaFixture card;
    const QString path = card.writeFile("DJI_0001.MP4", "abc");
    // Records the file's size, modification time and an identifier.
    const auto generation = DJIFolderReader::fileGeneration(path);
    ASSERT_TRUE(generation.has_value());
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(generation->sample.size, 3);
    // The identifier is the device and inode from lstat, joined by a colon.
    EXPECT_EQ(generation->identifier,
              QString("%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino)));

    // A link describes itself, not its target.
    const QString link = card.path("link.MP4");
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()),
              0);
    // fileGeneration uses lstat, so a symlink gets its own inode rather than its target's.
    EXPECT_NE(DJIFolderReader::fileGeneration(link)->identifier, generation->identifier);
    EXPECT_FALSE(DJIFolderReader::fileGeneration(card.path("missing.MP4")).has_value());

    // Equality needs size, modification time and identifier to all match. Two generations that
    // both lack an identifier compare equal.
    WatchFileGeneration other = *generation;
    EXPECT_EQ(other, *generation);
    other.sample.size += 1;
    EXPECT_NE(other, *generation);
    other = *generation;
    other.sample.modified += std::chrono::nanoseconds(1);
    EXPECT_NE(other, *generation);
    other = *generation;
    other.identifier.reset();
    EXPECT_NE(other, *generation);
    WatchFileGeneration anonymous = *generation;
    anonymous.identifier.reset();
    EXPECT_EQ(other, anonymous);
}
