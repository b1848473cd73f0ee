/*
 * Tests the check, run before a queue starts, that the temp and output folders have room. Volume
 * facts arrive as three callbacks (free bytes, display name, whether both folders share a volume),
 * supplied here by FakeVolumes. Each side needs the source size plus 10 %, and a shared volume
 * must hold both. A side whose free space cannot be read is not held against the run. Messages and
 * the summary format sizes with byteCountText.
 */
#include "Queue/FreeSpacePreflight.h"
#include "Queue/ByteCountText.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

// Volume answers keyed by folder; a folder missing from the map cannot be read.
struct FakeVolumes {
    std::map<QString, qint64> free;
    std::map<QString, QString> names;
    bool same = false;

    // The returned callbacks capture this, so they must not be used after the FakeVolumes they
    // came from is gone.
    FreeSpacePreflight::Volumes facts() const {
        return FreeSpacePreflight::Volumes{
            [this](const QString& p) -> std::optional<qint64> {
                const auto it = free.find(p);
                return it == free.end() ? std::nullopt : std::optional<qint64>(it->second);
            },
            [this](const QString& p) -> std::optional<QString> {
                const auto it = names.find(p);
                return it == names.end() ? std::nullopt : std::optional<QString>(it->second);
            },
            [this](const QString&, const QString&) {
                // The folder arguments are ignored; every pair counts as one volume or as two,
                // according to the flag.
                return same;
            }};
    }
};

const QString kTemp = QStringLiteral("/tmp/work");
const QString kOut = QStringLiteral("/media/out");

} // namespace

TEST(FreeSpacePreflight, NeedIsTenPercentOverSourceAndSaturates) {
    EXPECT_EQ(FreeSpacePreflight::need(0), 0);
    // 10 GB plus 10 % is 11 GB. At the top of qint64 the sum is held at the maximum instead of
    // wrapping.
    EXPECT_EQ(FreeSpacePreflight::need(10'000'000'000), 11'000'000'000);
    EXPECT_EQ(FreeSpacePreflight::need(std::numeric_limits<qint64>::max()),
              std::numeric_limits<qint64>::max());
}

TEST(FreeSpacePreflight, CheckOnSharedAndSeparateVolumes) {
    const qint64 source = 10'000'000'000; // need 11 GB, 22 GB on one volume
    struct Case {
        const char* name;
        FakeVolumes volumes;
        qint64 sourceBytes;
        std::optional<QString> expected;
    };
    // Shared cases give free space for the temp folder only, the folder read for a shared volume.
    // In the one-byte-short case, 21'999'999'999 free and 22'000'000'000 needed both print as 22
    // GB, so a failing message can show equal sizes. When both separate sides are short, only the
    // temp side is reported; it carries the temp folder hint that the output message lacks.
    const Case cases[] = {
        {"no clips pass whatever the volumes say",
         {{{kTemp, 0}, {kOut, 0}}, {}, false},
         0,
         std::nullopt},
        {"shared: exactly twice the need passes",
         {{{kTemp, 22'000'000'000}}, {}, true},
         source,
         std::nullopt},
        {"shared: one byte short fails",
         {{{kTemp, 21'999'999'999}}, {{kTemp, "Scratch"}}, true},
         source,
         "Not enough space on Scratch: 22 GB free, ~22 GB required (temp + output on same "
         "volume). Choose a different temp folder in File → Temp Folder… to split the load."},
        {"shared: unnamed volume",
         {{{kTemp, 1'000}}, {}, true},
         source,
         "Not enough space on the selected volume: 1 KB free, ~22 GB required (temp + output on "
         "same volume). Choose a different temp folder in File → Temp Folder… to split the load."},
        {"shared: unreadable free space passes", {{}, {}, true}, source, std::nullopt},
        {"separate: both short reports only the temp volume",
         {{{kTemp, 5'000'000'000}, {kOut, 1}}, {{kTemp, "Scratch"}, {kOut, "Card"}}, false},
         source,
         "Not enough space on Scratch (temp): 5 GB free, ~11 GB required. Choose a different "
         "temp folder in File → Temp Folder…"},
        {"separate: output short, unnamed",
         {{{kTemp, 11'000'000'000}, {kOut, 1'500'000'000}}, {}, false},
         source,
         "Not enough space on output volume (output): 1.5 GB free, ~11 GB required."},
        {"separate: unnamed temp",
         {{{kTemp, 10}, {kOut, 1}}, {}, false},
         source,
         "Not enough space on temp volume (temp): 10 bytes free, ~11 GB required. Choose a "
         "different temp folder in File → Temp Folder…"},
        {"separate: unreadable sides are skipped", {{}, {}, false}, source, std::nullopt},
        {"separate: exact need passes on both",
         {{{kTemp, 11'000'000'000}, {kOut, 11'000'000'000}}, {}, false},
         source,
         std::nullopt},
    };
    // Each case builds its callbacks from its own FakeVolumes, which lives as long as the cases
    // array.
    for (const Case& c : cases) {
        EXPECT_EQ(FreeSpacePreflight::check(c.sourceBytes, kTemp, kOut, c.volumes.facts()),
                  c.expected)
            << c.name;
    }
}

TEST(FreeSpacePreflight, SummaryNamesBothVolumesAndTheSingleNeed) {
    // Output has a name but no readable free space, so it shows as unknown. The need is printed
    // once, for a single side, even on a shared volume.
    FakeVolumes separate{{{kTemp, 500'000'000'000}}, {{kTemp, "Scratch"}, {kOut, "Card"}}, false};
    EXPECT_EQ(FreeSpacePreflight::summary(10'000'000'000, kTemp, kOut, separate.facts()),
              "Temp: Scratch (500 GB free), Output: Card (unknown free); need ~11 GB");
    FakeVolumes shared{{{kTemp, 1'234'567'890'123}}, {}, true};
    // An unnamed temp volume is called "temp volume", and 1'234'567'890'123 bytes prints as 1.23
    // TB.
    EXPECT_EQ(FreeSpacePreflight::summary(10'000'000'000, kTemp, kOut, shared.facts()),
              "Temp: temp volume (1.23 TB free), Output: same volume; need ~11 GB");
}

TEST(ByteCountText, DecimalUnitsWithAdaptivePrecision) {
    // Units step by 1000. Zero reads "Zero KB" and one byte is singular. KB is shown whole (12'499
    // gives 12 KB), while larger units keep decimals with trailing zeros dropped (1.5 MB, 1.23 GB,
    // 11 GB). A value that rounds up to 1000 moves to the next unit, so 999'999 reads 1 MB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {12'499, "12 KB"},
        {999'999, "1 MB"},
        {1'500'000, "1.5 MB"},
        {11'000'000'000, "11 GB"},
        {1'234'567'890, "1.23 GB"},
        {std::numeric_limits<qint64>::max(), "9.22 EB"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(byteCountText(bytes), expected) << bytes;
    }
}
