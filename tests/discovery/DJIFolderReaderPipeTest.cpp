/*
 * A FIFO named like a video, which ffprobe would wait on forever, must become a single error with
 * no retry. The real clip beside it must still be found, through both the blocking and the
 * coroutine discovery.
 */
#include "Discovery/DJIFolderReader.h"

#include "MediaFixture.h"

#include <QFile>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using QuorvelTest::MediaFixture;

// A pipe under a camera name would hold ffprobe (and the scan) forever, as
// nothing ever writes to it.
TEST(DJIFolderReaderPipes, APipeNamedLikeAVideoIsAnErrorAndTheScanEnds) {
    MediaFixture card;
    const QString folder = "DCIM/100MEDIA/";
    card.makeClip(folder + "DJI_0002.MP4");
    const QString pipe = card.path(folder + "DJI_0001.MP4");
    // The FIFO is created with mode 0600 and has no writer for the whole test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    for (const bool blocking : {true, false}) {
        const DJIFolderReader::Discovery discovery =
            blocking ? DJIFolderReader::discoverBlocking(card.root())
                     : QCoro::waitFor(DJIFolderReader::discover(card.root(), nullptr));
        ASSERT_EQ(discovery.errors.size(), 1);
        EXPECT_EQ(discovery.errors.first().filePathString, pipe);
        EXPECT_EQ(discovery.errors.first().errorMessage,
                  "Not a regular file (a pipe or device named like a video)");
        EXPECT_TRUE(discovery.retryPaths.isEmpty());
        EXPECT_EQ(DJIFolderReader::totalClipCount(discovery.groups), 1);
    }
}
