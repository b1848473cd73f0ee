/*
 * Tests the recordings list summary: the subtitle built from a Counts value, and the line shown
 * when a search hides every recording.
 */
#include "Views/Models/RecordingsSummary.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingsSummary, SummaryLineWithAndWithoutASearch) {
    using RecordingsSummary::Counts;
    struct Case {
        const char* name;
        Counts counts;
        const char* line;
    };
    // Counts go by position: selected, total, clips on card, visible, search text, skipped and
    // unreadable. The showing part appears only for a search that is not blank once trimmed.
    // Skipped and unreadable appear only when non-zero, and numbers are neither grouped nor
    // pluralised.
    const Case cases[] = {
        {"plain", {3, 5, 12, 5, {}, 0, 0}, "3 of 5 selected · 12 clips on card"},
        {"search, skipped and unreadable",
         {3, 5, 12, 2, QStringLiteral("DJI"), 1, 2},
         "showing 2 of 5 · 3 of 5 selected · 12 clips on card · 1 skipped · 2 unreadable"},
        {"spaces only is no search",
         {0, 5, 1, 5, QStringLiteral(" \t "), 0, 0},
         "0 of 5 selected · 1 clips on card"},
        {"search matching nothing",
         {1, 5, 12, 0, QStringLiteral("zzz"), 0, 0},
         "showing 0 of 5 · 1 of 5 selected · 12 clips on card"},
        {"large counts are not grouped",
         {1200, 2000, 10000, 2000, {}, 0, 3},
         "1200 of 2000 selected · 10000 clips on card · 3 unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingsSummary::subtitle(c.counts), QString::fromUtf8(c.line));
    }
}

TEST(RecordingsSummary, NoMatchLineOnlyForAnActiveSearchThatHidesEverything) {
    // The search is trimmed of spaces and tabs and set in curly quotes. A blank or empty search,
    // or any visible match, gives no line.
    EXPECT_EQ(RecordingsSummary::noMatchLine(0, QStringLiteral("  dji 9\t")),
              QStringLiteral("No recordings match “dji 9”"));
    EXPECT_EQ(RecordingsSummary::noMatchLine(0, QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(RecordingsSummary::noMatchLine(0, QString()), std::nullopt) << "empty filter";
    EXPECT_EQ(RecordingsSummary::noMatchLine(1, QStringLiteral("dji")), std::nullopt);
    // Line breaks are not trimmed: only spaces and tabs are.
    EXPECT_EQ(RecordingsSummary::activeSearch(QStringLiteral(" a\n")), QStringLiteral("a\n"));
}

} // namespace
