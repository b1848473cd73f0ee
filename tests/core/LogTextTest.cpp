/*
 * Checks LogText. escapeControls makes control characters visible and leaves all other text as it
 * is. escapeBytes decodes valid UTF-8 and shows each byte of an invalid sequence as \xHH;
 * isValidUtf8 reports which of the two cases applies.
 */
#include "Core/LogText.h"

#include <gtest/gtest.h>

TEST(LogText, ControlCharactersAreEscapedAndNothingElse) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"plain /path/with \\backslash and ünïcödé 日本",
         "plain /path/with \\backslash and ünïcödé 日本"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {QString("nul") + QChar(0) + "esc\x1b" + "del\x7f", "nul\\x00esc\\x1Bdel\\x7F"},
        {QString("c1") + QChar(0x85) + "ls" + QChar(0x2028) + "ps" + QChar(0x2029),
         "c1\\u{0085}ls\\u{2028}ps\\u{2029}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogText::escapeControls(c.in), c.out) << c.in.toStdString();
    }
}

// Overlong forms, UTF-16 surrogates, truncated sequences and code points above U+10FFFF are all
// invalid. Only the bytes of the bad sequence are escaped and the rest of the name is kept. Valid
// input still has its controls escaped, as the line-break case shows.
TEST(LogText, FileNameBytesKeepValidTextAndEscapeTheRest) {
    const struct {
        QByteArray in;
        bool valid;
        QString shown;
    } cases[] = {
        {"DJI_0001.MP4", true, "DJI_0001.MP4"},
        {"caf\xc3\xa9.MP4", true, "café.MP4"},
        {"\xf0\x9f\x8e\xa5", true, QString::fromUtf8("\xf0\x9f\x8e\xa5")},
        {"DJI_0001\xff.MP4", false, "DJI_0001\\xFF.MP4"},
        {"latin1 caf\xe9.MP4", false, "latin1 caf\\xE9.MP4"},
        {"overlong \xc0\xaf", false, "overlong \\xC0\\xAF"},
        {"surrogate \xed\xa0\x80", false, "surrogate \\xED\\xA0\\x80"},
        {"cut \xe6\x97", false, "cut \\xE6\\x97"},
        {"beyond \xf4\x90\x80\x80", false, "beyond \\xF4\\x90\\x80\\x80"},
        {"line\nbreak", true, "line\\nbreak"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogText::isValidUtf8(c.in), c.valid) << c.in.toStdString();
        EXPECT_EQ(LogText::escapeBytes(c.in), c.shown) << c.in.toStdString();
    }
}
