/*
 * Tests SRTParser. parse splits text into blocks and reads each one through parseCue, dropping
 * blocks that do not read, and wallClock pulls a date and time out of a cue's payload. The tests
 * cover line endings, timing-line forms, numbering, fraction digits, wall-clock forms, serialize
 * and its round trip through parse, and real camera sidecars read with SidecarFile. Expected cues
 * take their wallClock from SRTParser::wallClock on the payload, so a match also shows the parser
 * fills that field the same way.
 */
#include "Media/SRTParser.h"
#include "Media/SidecarFile.h"

#include "MediaFixture.h"
#include "TestDates.h"

#include <gtest/gtest.h>

using QuorvelTest::dateComponents;
using QuorvelTest::MediaFixture;
using SRTParser::Cue;
using SRTParser::Document;

namespace {

Cue cue(std::int64_t index, std::int64_t start, std::int64_t end, const QString& payload) {
    return Cue{index, start, end, payload, SRTParser::wallClock(payload)};
}

// Copies a real camera sidecar into a temporary folder and reads it the way the app does.
QString realSidecar(MediaFixture& card, const QString& name) {
    // Sidecars are copied from the shared media's srt folder and keep their names.
    const QString copy = card.copySharedMedia("srt/" + name, name);
    auto text = SidecarFile::readText(copy);
    EXPECT_TRUE(text.ok()) << name.toStdString();
    // An unreadable sidecar yields empty text, so the cue-count assertions below fail instead of
    // reading garbage.
    return text.ok() ? text.value() : QString();
}

} // namespace

TEST(SRTParser, LineEndsAndByteOrderMarkDoNotChangeTheDocument) {
    const QString lf = QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nHello\n\n"
                                      "2\n00:00:02,500 --> 00:00:04,000\nWorld\n");
    const Document expected{{cue(1, 1000, 2500, "Hello"), cue(2, 2500, 4000, "World")}};
    QString crlf = lf;
    crlf.replace("\n", "\r\n");
    QString cr = lf;
    cr.replace("\n", "\r");
    // The five forms are LF, CRLF, lone CR, and LF and CRLF each led by U+FEFF; all must give the
    // same document.
    for (const QString& text : {lf, crlf, cr, QChar(0xFEFF) + lf, QChar(0xFEFF) + crlf}) {
        EXPECT_EQ(SRTParser::parse(text), expected) << text.toStdString();
    }
}

TEST(SRTParser, TimingLineForms) {
    struct Case {
        const char* block;
        std::int64_t index, start, end;
        const char* payload;
    };
    // Worked numbers: 00:99:99,000 is 99 × 60,000 + 99 × 1,000 = 6,039,000 ms, and 100:00:00,000
    // is 360,000,000 ms. An end before its start, a missing space around the arrow and a signed or
    // padded index are all kept as read.
    const Case cases[] = {
        // No number line: the block's position + 1; dot fractions of any length.
        {"00:00:01.5 --> 00:00:02.25\nA", 4, 1500, 2250, "A"},
        {"00:00:00,005 --> 00:00:00,05\nA", 4, 5, 50, "A"},
        // Minutes and seconds are not range-checked; hours are not wrapped.
        {"1\n00:99:99,000 --> 100:00:00,000\nA", 1, 6'039'000, 360'000'000, "A"},
        // The number may sit further up, past lines that do not read.
        {"7\nnote\n00:00:01,000 --> 00:00:02,000\nA", 7, 1000, 2000, "A"},
        {"  -3 \t\n00:00:01,000-->00:00:00,500\nA", -3, 1000, 500, "A"},
        {"+12\n00:00:01,000 --> 00:00:02,000\nA", 12, 1000, 2000, "A"},
        // Nothing after the timing line; trailing blank lines are dropped,
        // inner spacing is kept.
        {"9\n00:00:01,000 --> 00:00:02,000", 9, 1000, 2000, ""},
        {"9\n00:00:01,000 --> 00:00:02,000\n  a \n\n b\n \t", 9, 1000, 2000, "  a \n\n b"},
        // A timing line inside other text.
        {"9\nat 00:00:01,000 --> 00:00:02,000 end\nA", 9, 1000, 2000, "A"},
    };
    for (const Case& c : cases) {
        // Every case is parsed as the block at position 3, so index 4 marks a block whose index
        // came from that position.
        const auto parsed = SRTParser::parseCue(QString::fromUtf8(c.block), 3);
        ASSERT_TRUE(parsed) << c.block;
        EXPECT_EQ(*parsed, cue(c.index, c.start, c.end, QString::fromUtf8(c.payload))) << c.block;
    }
}

TEST(SRTParser, UnusableBlocksAreDroppedWithoutShiftingLaterPositions) {
    // parseCue must return no cue for each of these.
    for (const char* block : {
             "just text",
             "1\n00:00:01 --> 00:00:02\nno fractions",
             // The first "-->" line decides; a good second one is not tried.
             "1\n00:00:0x,000 --> 00:00:02,000\n00:00:01,000 --> 00:00:02,000",
             // Hours that read but overflow once turned into milliseconds.
             "1\n9999999999999999:00:00,000 --> 00:00:01,000\nA",
             // Digits of another script match the pattern but do not read.
             "1\n\u0661:00:00,000 --> 00:00:01,000\nA",
         }) {
        EXPECT_FALSE(SRTParser::parseCue(QString::fromUtf8(block), 0)) << block;
    }

    // The dropped "x" block and the overflowing third block still count as positions 0 and 2, so
    // the unnumbered second and fourth blocks get indexes 2 and 4.
    const QString text = QStringLiteral("x\n\n"
                                        "00:00:01,000 --> 00:00:02,000\nsecond\n\n"
                                        "3\n9999999999999999:00:00,000 --> 00:00:01,000\nA\n\n"
                                        "00:00:05,000 --> 00:00:06,000\nfourth\n");
    EXPECT_EQ(SRTParser::parse(text),
              (Document{{cue(2, 1000, 2000, "second"), cue(4, 5000, 6000, "fourth")}}));
    // Empty or blank-only text yields an empty document.
    EXPECT_EQ(SRTParser::parse(""), Document{});
    EXPECT_EQ(SRTParser::parse("\n \n\t\n"), Document{});
}

TEST(SRTParser, BlocksSplitOnlyAtLinesOfSpacesAndTabs) {
    const QString a = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA");
    const QString b = QStringLiteral("2\n00:00:03,000 --> 00:00:04,000\nB");
    // Any run of lines holding only spaces and tabs separates two blocks, whatever its length.
    for (const QString& gap : {QStringLiteral("\n\n"), QStringLiteral("\n \t \n"),
                               QStringLiteral("\n\n\n\n"), QStringLiteral("\n\t\n \n")}) {
        EXPECT_EQ(SRTParser::parse(a + gap + b),
                  (Document{{cue(1, 1000, 2000, "A"), cue(2, 3000, 4000, "B")}}));
    }
    EXPECT_EQ(SRTParser::splitBlocks(a + "\n \t \n" + b), (QStringList{a, b}));
    // A no-break space is not a separator: the second block becomes payload.
    const auto blocks = SRTParser::splitBlocks(a + QStringLiteral("\n\u00A0\n") + b);
    ASSERT_EQ(blocks.size(), 1);
    const Document merged = SRTParser::parse(blocks.front());
    ASSERT_EQ(merged.cues.size(), 1);
    EXPECT_TRUE(merged.cues.front().payload.endsWith("B"));
}

TEST(SRTParser, FractionDigitsScaleToMilliseconds) {
    // Digits are read as a decimal fraction of a second and cut to three places: 5 is 500 ms, 05
    // is 50 ms, and 1239 gives 123, not 124. Empty or non-digit text gives 0.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"", 0}, {"5", 500}, {"05", 50}, {"005", 5}, {"123", 123}, {"1239", 123}, {"x", 0},
    };
    for (const auto& [fraction, expected] : cases) {
        EXPECT_EQ(SRTParser::milliseconds(QString::fromUtf8(fraction)), expected) << fraction;
    }
}

TEST(SRTParser, WallClockForms) {
    // Dates may use -, / or . as separators, with a space or T before the time. A fraction after .
    // or , becomes nanoseconds (.1 is 100,000,000), and in 774,808 only the first group counts.
    const std::pair<const char*, DateComponents> cases[] = {
        {"2023-06-15 14:23:45", dateComponents(2023, 6, 15, 14, 23, 45)},
        {"x 2023-06-15 14:23:45.1 y", dateComponents(2023, 6, 15, 14, 23, 45, 100'000'000)},
        {"2023-06-15 14:23:45.123", dateComponents(2023, 6, 15, 14, 23, 45, 123'000'000)},
        {"HOME(1,2) 2023/6/5 4:03:09", dateComponents(2023, 6, 5, 4, 3, 9)},
        {"2023.06.15T14:23:45,5", dateComponents(2023, 6, 15, 14, 23, 45, 500'000'000)},
        {"2022-08-07 13:40:40,774,808", dateComponents(2022, 8, 7, 13, 40, 40, 774'000'000)},
        // No range checks: the resolver's calendar decides what month 13 means.
        {"2023-13-40 25:61:61", dateComponents(2023, 13, 40, 25, 61, 61)},
        {"first 2020-01-01 00:00:00 then 2021-01-01 00:00:00", dateComponents(2020, 1, 1, 0, 0, 0)},
    };
    for (const auto& [payload, expected] : cases) {
        EXPECT_EQ(SRTParser::wallClock(QString::fromUtf8(payload)), expected) << payload;
    }
    // Text without both a date and a time gives no result.
    EXPECT_FALSE(SRTParser::wallClock("ISO:100 Shutter:400 EV:-1/3"));
    EXPECT_FALSE(SRTParser::wallClock("2023-06-15"));

    // A group in another script's digits matches but leaves its component unset.
    const auto partial = SRTParser::wallClock(QString::fromUtf8("2023-06-15 1\u0664:23:45"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->year, 2023);
    // The group still matched, so the date and the minute are filled in while the hour stays
    // empty.
    EXPECT_FALSE(partial->hour);
    EXPECT_EQ(partial->minute, 23);
}

TEST(SRTParser, SerializeWritesClampedTimesAndReadsBack) {
    EXPECT_EQ(SRTParser::serialize(Document{}), "");
    // Each cue is written as its index, its timing line, its payload and a blank line.
    EXPECT_EQ(SRTParser::serialize(Document{{cue(1, 0, 1000, "A")}}),
              "1\n00:00:00,000 --> 00:00:01,000\nA\n\n");
    // The negative start of -40 is written as zero, while the negative index is kept; an empty
    // payload still leaves its own empty line before the blank one.
    EXPECT_EQ(SRTParser::serialize(Document{{cue(-2, -40, 999, "")}}),
              "-2\n00:00:00,000 --> 00:00:00,999\n\n\n");
    // 362,345,678 ms is 100 h plus 2,345,678 ms, that is 39 min 5 s 678 ms; hours above 99 are
    // written in full.
    EXPECT_EQ(SRTParser::serialize(Document{{cue(3, 360'000'000, 362'345'678, "a\nb")}}),
              "3\n100:00:00,000 --> 100:39:05,678\na\nb\n\n");

    // The last cue starts at 359,999,999 ms, written 99:59:59,999. The first cue has a multi-line
    // payload with a fractional date, and the round trip must keep both.
    const Document document{{cue(1, 0, 33, "2023-06-15 14:23:45.5\nline two"), cue(2, 33, 66, "x"),
                             cue(3, 359'999'999, 360'000'000, "y")}};
    EXPECT_EQ(SRTParser::parse(SRTParser::serialize(document)), document);
}

TEST(SRTParser, ReadsRealCameraSidecars) {
    MediaFixture card;

    const Document air2s = SRTParser::parse(realSidecar(card, "air2s.srt"));
    ASSERT_EQ(air2s.cues.size(), 17);
    EXPECT_EQ(air2s.cues.front().index, 1);
    EXPECT_EQ(air2s.cues.front().endMilliseconds, 33);
    EXPECT_EQ(air2s.cues.front().wallClock, dateComponents(2022, 8, 7, 13, 40, 40, 774'000'000));
    EXPECT_EQ(air2s.cues.back().index, 17);
    EXPECT_EQ(air2s.cues.back().startMilliseconds, 533);
    EXPECT_TRUE(air2s.cues.back().payload.endsWith("</font>"));

    const Document mavic = SRTParser::parse(realSidecar(card, "mavic_air.SRT"));
    ASSERT_EQ(mavic.cues.size(), 2);
    EXPECT_EQ(mavic.cues.at(1).wallClock, dateComponents(2018, 2, 19, 8, 4, 51, 305'000'000));

    const Document old = SRTParser::parse(realSidecar(card, "old_format.SRT"));
    ASSERT_EQ(old.cues.size(), 468);
    EXPECT_EQ(old.cues.front().startMilliseconds, 1000);
    EXPECT_EQ(old.cues.front().wallClock, dateComponents(2017, 8, 5, 14, 11, 51));
    EXPECT_EQ(old.cues.back().endMilliseconds, 469'000);

    const Document p4p = SRTParser::parse(realSidecar(card, "p4p_sample.SRT"));
    ASSERT_EQ(p4p.cues.size(), 5);
    for (const Cue& c : p4p.cues) {
        // These payloads carry no date and time, and each is a single line.
        EXPECT_FALSE(c.wallClock);
        EXPECT_FALSE(c.payload.contains('\n'));
    }

    // Cut off inside its last cue: that cue keeps the lines that made it to disk.
    const Document broken = SRTParser::parse(realSidecar(card, "broken_incomplete.SRT"));
    ASSERT_EQ(broken.cues.size(), 20);
    EXPECT_EQ(broken.cues.back().index, 20);
    EXPECT_EQ(broken.cues.back().payload, "HOME(-58.4563,-34.7386) 2017.07.03 10:15:22");
    EXPECT_EQ(broken.cues.back().wallClock, dateComponents(2017, 7, 3, 10, 15, 22));

    for (const Document& document : {air2s, mavic, old, p4p, broken}) {
        // Every real document must survive serialize and parse unchanged, including the truncated
        // one.
        EXPECT_EQ(SRTParser::parse(SRTParser::serialize(document)), document);
    }
}
