/*
 * Checks that TokenInsertion::apply puts a token into a text at a range measured in UTF-16 units
 * and places the caret just after the token. With no range the token is appended, and a range
 * running past the end is cut back to the text.
 */
#include "Views/Models/TokenInsertion.h"

#include <gtest/gtest.h>

namespace {

using Range = TokenInsertion::Range;

TEST(TokenInsertion, PutsTheTokenAtTheCaretOrOverTheSelection) {
    struct Case {
        const char* name;
        QString text;
        QString token;
        std::optional<Range> range;
        QString expected;
        qsizetype caret;
    };
    const QString film = QStringLiteral("\U0001F39E"); // two UTF-16 units
    // The caret is the start plus the token's length: for example 7 + 6 = 13 for "{time}", and 1 +
    // 2 = 3 for the two-unit symbol. A stale range at 2 with length 10 on "abc" replaces only "c".
    const Case cases[] = {
        {"no field: appended", "{name}_", "{date}", std::nullopt, "{name}_{date}", 13},
        {"caret in the middle", "{name}__x", "{time}", Range{7, 0}, "{name}_{time}_x", 13},
        {"caret at the start", "x", "{###}", Range{0, 0}, "{###}x", 5},
        {"selection replaced", "{name}_old_x", "{date}", Range{7, 3}, "{name}_{date}_x", 13},
        {"non-BMP token", "ab", film, Range{1, 0}, "a" + film + "b", 3},
        {"after non-BMP text", film + "_", "{name}", Range{3, 0}, film + "_{name}", 9},
        {"stale range cut back", "abc", "{date}", Range{2, 10}, "ab{date}", 8},
        {"range past the end", "abc", "{date}", Range{9, 0}, "abc{date}", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TokenInsertion result = TokenInsertion::apply(c.text, c.token, c.range);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.caret, c.caret);
    }
}

} // namespace
