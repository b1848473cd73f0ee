/*
 * Tests discovery against awkward card layouts: one media folder reached twice through a symlink,
 * file names whose raw bytes are not valid UTF-8, and first pieces sized on either side of the
 * full-piece minimum. Each test builds a card with MediaFixture and may reshape it through POSIX
 * calls that a QString path cannot express. It then runs discoverBlocking and checks the groups,
 * errors, skipped names or probed files that come back. RawNames holds the renamed byte paths and
 * unlinks them when the test ends, even after a failed assertion.
 */
#include "Discovery/DJIFolderReader.h"

#include "MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using DJIFolderReader::Discovery;
using DJIFolderReader::ProbedMetadata;
using QuorvelTest::MediaFixture;

namespace {

// Gives fixture files names made of raw bytes, as a card written by another
// system may hold, and removes them again (no QString can name them).
struct RawNames {
    // Byte paths of every renamed file, in rename order, for the destructor to unlink.
    QByteArrayList paths;
    // The name bytes go to ::rename unchanged, with no QString encoding in between. ASSERT_EQ
    // inside a void member returns only from this function, so the calling test keeps running
    // after a failed rename.
    void rename(const QString& from, const QString& folder, const QByteArray& name) {
        paths << QFile::encodeName(folder) + '/' + name;
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), paths.last().constData()), 0);
    }
    // Declared after the MediaFixture in each test, so it is destroyed first and the raw-named
    // files are gone before the fixture is torn down.
    ~RawNames() {
        for (const QByteArray& path : paths) {
            ::unlink(path.constData());
        }
    }
};

} // namespace

// Only the first folder by name is kept when two entries lead to the same directory, so each of
// the three pieces appears once, in one recording.
TEST(DJIFolderReaderCardShapes, AMediaFolderLinkedToASiblingIsReadOnce) {
    MediaFixture card;
    // A recording cut for size: two full pieces (sparse) and a tail.
    const QStringList names{"DJI_20240315143000_0001_D.MP4", "DJI_20240315143001_0002_D.MP4",
                            "DJI_20240315143002_0003_D.MP4"};
    // Creation times step by one second, with the loop index filling the last digit: 14:30:00,
    // 14:30:01 and 14:30:02.
    for (qsizetype i = 0; i < names.size(); ++i) {
        QuorvelTest::ClipSpec spec;
        spec.creationTime = QStringLiteral("2024-03-15T14:30:0%1Z").arg(i);
        const QString piece = card.makeClip("DCIM/100MEDIA/" + names[i], spec);
        if (i < 2) {
            // resize grows the first two pieces to 3,900,000,000 bytes so they count as full and
            // chain on. The third keeps its small size as the tail.
            ASSERT_TRUE(QFile(piece).resize(3'900'000'000));
        }
    }
    // 102MEDIA sorts after 100MEDIA: the first by name is kept.
    ASSERT_EQ(::symlink("100MEDIA", QFile::encodeName(card.path("DCIM/102MEDIA")).constData()), 0);

    // The 102MEDIA link leads to the same directory, so only 100MEDIA is listed.
    EXPECT_EQ(DJIFolderReader::mediaFolders(card.root()), QStringList{card.path("DCIM/100MEDIA")});
    const Discovery discovery = DJIFolderReader::discoverBlocking(card.root());
    EXPECT_TRUE(discovery.errors.isEmpty());
    // One group, because the three pieces chain into a single recording.
    ASSERT_EQ(discovery.groups.size(), 1);
    QStringList paths;
    for (const DJIClip& clip : discovery.groups.first().clips) {
        // Paths are made relative to the fixture root, so the check does not depend on where the
        // card lives and shows each piece reached through 100MEDIA.
        paths << QDir(card.root()).relativeFilePath(clip.videoFilePath);
    }
    EXPECT_EQ(paths, (QStringList{"DCIM/100MEDIA/DJI_20240315143000_0001_D.MP4",
                                  "DCIM/100MEDIA/DJI_20240315143001_0002_D.MP4",
                                  "DCIM/100MEDIA/DJI_20240315143002_0003_D.MP4"}));
}

// A video and its sidecar whose names hold a lone 0xE9 byte become errors and never reach the
// probe. A name without a camera pattern that holds 0xFF is only listed as skipped.
TEST(DJIFolderReaderCardShapes, NamesThatAreNotUtf8AreReportedNotProbed) {
    MediaFixture card;
    const QString folder = card.path("DCIM/100MEDIA");
    card.makeClip("DCIM/100MEDIA/DJI_0001.MP4");
    RawNames raw;
    // A real clip renamed so its name carries byte 0xE9, which is not valid UTF-8 on its own. The
    // same name is then given to a sidecar.
    raw.rename(card.makeClip("DCIM/100MEDIA/a.MP4"), folder, "Flug caf\xe9_DJI_0002.MP4");
    raw.rename(card.writeFile("DCIM/100MEDIA/b.SRT", "1\n"), folder, "Flug caf\xe9_DJI_0002.SRT");
    // A non-video text file under a name with byte 0xFF and no DJI pattern.
    raw.rename(card.writeFile("DCIM/100MEDIA/c.MP4", "x"), folder, "holiday \xff.MP4");
    card.makeClip("DCIM/100MEDIA/DJI_0003.MP4");

    QStringList probed;
    // Records each probed file name and then runs the real probe, so the test can see which files
    // reached ffprobe.
    auto probe = [&](const QString& path) {
        probed << QFileInfo(path).fileName();
        return DJIFolderReader::probeMetadataBlocking(path);
    };
    const Discovery discovery = DJIFolderReader::discoverBlocking(card.root(), probe);

    // Sorted, since the order in which files are probed is not part of the check.
    probed.sort();
    EXPECT_EQ(probed, (QStringList{"DJI_0001.MP4", "DJI_0003.MP4"}));
    EXPECT_EQ(DJIFolderReader::totalClipCount(discovery.groups), 2);
    QStringList errors;
    for (const ClipParseError& error : discovery.errors) {
        errors << error.errorMessage;
    }
    errors.sort();
    // Messages show the offending byte as a backslash, an x and two upper-case hex digits, so the
    // text itself stays valid.
    EXPECT_EQ(errors, (QStringList{"file name is not valid UTF-8: Flug caf\\xE9_DJI_0002.MP4",
                                   "file name is not valid UTF-8: Flug caf\\xE9_DJI_0002.SRT"}));
    EXPECT_EQ(discovery.skippedNonDJI, QStringList{"holiday \\xFF.MP4"});
}

// Camera-sized pieces on disk (sparse): the sizes discovery reads decide the
// chaining, at the full-piece minimum of 3,000,000,000 bytes.
TEST(DJIFolderReaderCardShapes, PiecesChainOnlyFromAFullSizedFirstPiece) {
    // Each case pairs the first piece's size on disk with the expected number of recordings.
    // 2,500,000,000 is below the minimum and leaves two recordings; exactly 3,000,000,000 meets it
    // and joins the pieces into one.
    const struct {
        qint64 firstSize;
        int recordings;
    } cases[] = {{2'500'000'000, 2}, {3'000'000'000, 1}};
    for (const auto& c : cases) {
        // Failures are labelled with the first piece's size.
        SCOPED_TRACE(c.firstSize);
        MediaFixture card;
        QuorvelTest::ClipSpec spec;
        spec.creationTime = QStringLiteral("2024-03-15T14:30:00Z");
        const QString first = card.makeClip("DCIM/100MEDIA/DJI_20240315143000_0001_D.MP4", spec);
        // truncate raises the apparent size without writing data, turning the small fixture clip
        // into a sparse file of the case's size.
        ASSERT_EQ(::truncate(QFile::encodeName(first).constData(), c.firstSize), 0);
        spec.creationTime = QStringLiteral("2024-03-15T14:30:01Z");
        card.makeClip("DCIM/100MEDIA/DJI_20240315143001_0002_D.MP4", spec);

        const Discovery discovery = DJIFolderReader::discoverBlocking(card.root());
        EXPECT_TRUE(discovery.errors.isEmpty());
        EXPECT_EQ(discovery.groups.size(), c.recordings);
    }
}
