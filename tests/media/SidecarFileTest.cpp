/*
 * Tests SidecarFile::readText. It decodes a sidecar as UTF-8 when the bytes are valid UTF-8 and as
 * Latin-1 otherwise. It reports missing, non-regular, unreadable and oversized files as error
 * values carrying a kind and a message, and it accepts files up to maximumBytes.
 */
#include "Media/SidecarFile.h"
#include "Media/SRTParser.h"

#include "MediaFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using QuorvelTest::MediaFixture;

// Each case rewrites the same file; the payload of the single parsed cue shows which decoding was
// used, and a leading UTF-8 byte-order mark is dropped before parsing.
TEST(SidecarFile, DecodesUtf8ElseLatin1) {
    MediaFixture card;
    const QByteArray cue = "1\r\n00:00:01,000 --> 00:00:02,000\r\n";
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {cue + "Caf\xC3\xA9 2023-06-15 14:23:45\r\n",
         QString::fromUtf8("Caf\u00E9 2023-06-15 14:23:45")},
        {"\xEF\xBB\xBF" + cue + "Caf\xC3\xA9\r\n", QString::fromUtf8("Caf\u00E9")},
        // Not valid UTF-8: the same words in Latin-1.
        {cue + "Caf\xE9 2023-06-15 14:23:45\r\n",
         QString::fromUtf8("Caf\u00E9 2023-06-15 14:23:45")},
        {cue + "\xFF\xFE\r\n", QString::fromUtf8("\u00FF\u00FE")},
    };
    for (const auto& c : cases) {
        const QString path = card.writeFile("DJI_0001.SRT", c.bytes);
        const auto text = SidecarFile::readText(path);
        ASSERT_TRUE(text.ok());
        const SRTParser::Document document = SRTParser::parse(text.value());
        ASSERT_EQ(document.cues.size(), 1);
        EXPECT_EQ(document.cues.front().payload, c.text);
    }
}

TEST(SidecarFile, UnreadableFilesAreReportedNotThrown) {
    MediaFixture card;
    using Kind = SidecarReadError::Kind;

    EXPECT_EQ(SidecarFile::readText(card.path("missing.SRT")).error().kind, Kind::unreadable);
    // A folder and a named pipe with no writer are both reported as unreadable, and the pipe case
    // also shows that readText returns without waiting on it.
    EXPECT_EQ(SidecarFile::readText(card.makeFolder("folder.SRT")).error().kind, Kind::unreadable);

    const QString fifo = card.path("pipe.SRT");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(SidecarFile::readText(fifo).error().kind, Kind::unreadable);

    if (::geteuid() != 0) { // root reads anything
        const QString locked = card.writeFile("locked.SRT", "1\n");
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
        const auto result = SidecarFile::readText(locked);
        ASSERT_FALSE(result.ok());
        // The message joins a fixed prefix with the system's reason for the failure.
        EXPECT_EQ(result.error().message(), "The file could not be read: Permission denied");
    }
}

TEST(SidecarFile, RefusesFilesLargerThan64MiB) {
    MediaFixture card;
    // Sparse files: no disk cost.
    const QString atLimit = card.writeFile("limit.SRT", "");
    // A file of exactly maximumBytes is read in full: each zero byte decodes to one character, so
    // the text length equals the byte count.
    ASSERT_TRUE(QFile::resize(atLimit, SidecarFile::maximumBytes));
    const auto whole = SidecarFile::readText(atLimit);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.value().size(), SidecarFile::maximumBytes);

    const QString over = card.writeFile("over.SRT", "");
    ASSERT_TRUE(QFile::resize(over, SidecarFile::maximumBytes + 1));
    const auto refused = SidecarFile::readText(over);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, SidecarReadError::Kind::tooLarge);
    // The message gives the exact size: 64 × 1024 × 1024 + 1 = 67108865 bytes.
    EXPECT_EQ(refused.error().message(), "The file is larger than 64 MiB: 67108865 bytes");
}
