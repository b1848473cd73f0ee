/*
 * Checks that the parser turns a camera file name, or a path ending in one, into a Parsed record
 * for one of three schemes (timestamped, legacy, GoPro chaptered), and refuses every other name.
 * It also checks the lookups from extension to media kind and between camera family and text. The
 * helpers in the anonymous namespace build the expected records, so each table row is just an
 * input and its expected value. Every row checks has_value before comparing, so a refused name is
 * reported by name and not by a bad dereference.
 */
#include "Core/DJIFilenameParser.h"

#include <gtest/gtest.h>

using namespace DJIFilenameParser;

namespace {

// Builds DateComponents with the seventh, optional component left unset. The mixed-script case
// further down shows that every one of the seven components can be unset.
DateComponents stamp(int y, int mo, int d, int h, int mi, int s) {
    return DateComponents{y, mo, d, h, mi, s, std::nullopt};
}

// Expected record for the timestamped scheme. The family is always dji and the GoPro file number,
// the last field, is empty. The rows show the suffix comes out upper-cased: "d" gives "D" and "s1"
// gives "S1".
Parsed timestamped(QString original, QString stem, qint64 index, DateComponents when,
                   QString suffix, MediaKind kind) {
    return Parsed{original, Scheme::timestamped, CameraFamily::dji, index, when, suffix, kind, stem,
                  {}};
}
// Legacy names carry no date and no suffix, only the four-digit index.
Parsed legacy(QString original, QString stem, qint64 index, MediaKind kind) {
    return Parsed{original, Scheme::legacy, CameraFamily::dji, index, {}, {}, kind, stem, {}};
}
// The GoPro chapter goes in the slot the other schemes use for the index, and the file number goes
// in the last field. For example "GH020123" gives chapter 2 and number 123.
Parsed goPro(QString original, QString stem, qint64 chapter, qint64 number, MediaKind kind) {
    return Parsed{
        original, Scheme::goProChaptered, CameraFamily::goPro, chapter, {}, {}, kind, stem, number};
}

} // namespace

// Rows cover case-insensitive matching and the extension choosing the kind: MP4 and MOV give
// video, SRT telemetry, LRF proxy, and JPG or no extension other. They also cover out-of-range
// date digits kept as written (month 13, day 99, hour 25) and prefixes that end in a
// non-alphanumeric character. Paths, including one with a trailing slash, are reduced to their
// last component.
TEST(DJIFilenameParser, RecognisesEachSchemeWithItsFields) {
    const DateComponents at = stamp(2024, 3, 15, 14, 30, 22);
    struct Case {
        QString input;
        Parsed expected;
    };
    const Case cases[] = {
        {"DJI_20240315143022_0007_D.MP4",
         timestamped("DJI_20240315143022_0007_D.MP4", "DJI_20240315143022_0007_D", 7, at, "D",
                     MediaKind::video)},
        {"dji_20240315143022_0007_d.mp4",
         timestamped("dji_20240315143022_0007_d.mp4", "dji_20240315143022_0007_d", 7, at, "D",
                     MediaKind::video)},
        {"DJI_20240315143022_0007_D.SRT",
         timestamped("DJI_20240315143022_0007_D.SRT", "DJI_20240315143022_0007_D", 7, at, "D",
                     MediaKind::telemetry)},
        {"DJI_20240315143022_0007_D.LRF",
         timestamped("DJI_20240315143022_0007_D.LRF", "DJI_20240315143022_0007_D", 7, at, "D",
                     MediaKind::proxy)},
        {"DJI_20241399250000_0001_s1.Mov",
         timestamped("DJI_20241399250000_0001_s1.Mov", "DJI_20241399250000_0001_s1", 1,
                     stamp(2024, 13, 99, 25, 0, 0), "S1", MediaKind::video)},
        {"DJI_0042.JPG", legacy("DJI_0042.JPG", "DJI_0042", 42, MediaKind::other)},
        {"DJI_0042", legacy("DJI_0042", "DJI_0042", 42, MediaKind::other)},
        {"DJI_0042.MOV", legacy("DJI_0042.MOV", "DJI_0042", 42, MediaKind::video)},
        {"DJI_0000.MP4", legacy("DJI_0000.MP4", "DJI_0000", 0, MediaKind::video)},
        {"GX010123.MP4", goPro("GX010123.MP4", "GX010123", 1, 123, MediaKind::video)},
        {"GH020123.MP4", goPro("GH020123.MP4", "GH020123", 2, 123, MediaKind::video)},
        {"gx010123.mp4", goPro("gx010123.mp4", "gx010123", 1, 123, MediaKind::video)},
        {"gh020123.MP4", goPro("gh020123.MP4", "gh020123", 2, 123, MediaKind::video)},
        {"DJI_GX010123.MP4", goPro("DJI_GX010123.MP4", "DJI_GX010123", 1, 123, MediaKind::video)},
        // Prefixes ending in a non-alphanumeric character stay in stem and original.
        {"Copy of DJI_0042.MP4",
         legacy("Copy of DJI_0042.MP4", "Copy of DJI_0042", 42, MediaKind::video)},
        {"2024-03-15_DJI_20240315143022_0007_D.MP4",
         timestamped("2024-03-15_DJI_20240315143022_0007_D.MP4",
                     "2024-03-15_DJI_20240315143022_0007_D", 7, at, "D", MediaKind::video)},
        {"trip-GX010123.MP4",
         goPro("trip-GX010123.MP4", "trip-GX010123", 1, 123, MediaKind::video)},
        {"/Volumes/CARD/DCIM/100MEDIA/DJI_0042.MP4",
         legacy("DJI_0042.MP4", "DJI_0042", 42, MediaKind::video)},
        {"/media/me/CARD/DJI_0042.MP4/", legacy("DJI_0042.MP4", "DJI_0042", 42, MediaKind::video)},
        // Timestamp digits of another script leave the components unset but still parse.
        {QString::fromUtf8("DJI_٢٠٢٤٠٣١٥١٤٣٠٢٢_0007_D.MP4"),
         timestamped(QString::fromUtf8("DJI_٢٠٢٤٠٣١٥١٤٣٠٢٢_0007_D.MP4"),
                     QString::fromUtf8("DJI_٢٠٢٤٠٣١٥١٤٣٠٢٢_0007_D"), 7, DateComponents{}, "D",
                     MediaKind::video)},
    };
    // ASSERT stops at the first refused input, so the dereference on the next line never meets an
    // empty optional.
    for (const Case& c : cases) {
        const auto parsed = parse(c.input);
        ASSERT_TRUE(parsed.has_value()) << c.input.toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.input.toStdString();
    }
}

// Refused names include GoPro prefixes other than GX and GH, and index or number fields one digit
// short or long. Also refused: a prefix glued to the scheme with no separator, an extra piece
// after the suffix, an extension after the known one, and a 5000-character prefix.
TEST(DJIFilenameParser, RefusesNamesThatFitNoScheme) {
    const QString refused[] = {
        "GP010123.MP4", "GOPR0123.MP4", "GX01012.MP4", "XDJI_0042.MP4", "tripGX010123.MP4",
        "DJI_20240315143022_0007_D_1.MP4", "DJI_042.MP4", "DJI_00042.MP4", "DJI_0042.MP4.part",
        "DJI_0042.", // a trailing dot is not an extension separator
        ".MP4", "", "/",
        // Index, chapter or file number in another script's digits.
        QString::fromUtf8("DJI_٠٠٤٢.MP4"), QString::fromUtf8("GX٠١0123.MP4"),
        QString::fromUtf8("GX01٠١٢٣.MP4"), QString::fromUtf8("DJI_20240315143022_٠٠٠٧_D.MP4"),
        // Control characters, including a line break that "$" would otherwise accept.
        "DJI_0042\n.MP4", "DJI_0042\n", "a\tDJI_0042.MP4", QString("DJI_0042") + QChar(0) + ".MP4",
        QString(5000, QLatin1Char('x')) + "_DJI_0042.MP4",
        QString("DJI_004") + QChar(0xD800) + ".MP4", // unpaired surrogate
    };
    for (const QString& name : refused) {
        EXPECT_EQ(parse(name), std::nullopt) << name.toStdString();
    }
}

// mediaKind matches lower-case text exactly. cameraFamilyFromText accepts only the exact spelling
// and otherwise yields nullopt. cameraFamilyFromStoredText falls back to dji for any text it does
// not know, including an empty string.
TEST(DJIFilenameParser, MediaKindAndFamilyTexts) {
    EXPECT_EQ(mediaKind("mp4"), MediaKind::video);
    EXPECT_EQ(mediaKind("mov"), MediaKind::video);
    EXPECT_EQ(mediaKind("srt"), MediaKind::telemetry);
    EXPECT_EQ(mediaKind("lrf"), MediaKind::proxy);
    EXPECT_EQ(mediaKind("MP4"), MediaKind::other); // callers lower-case first
    EXPECT_EQ(mediaKind(""), MediaKind::other);

    EXPECT_EQ(cameraFamilyFromText("goPro"), CameraFamily::goPro);
    EXPECT_EQ(cameraFamilyFromText("dji"), CameraFamily::dji);
    EXPECT_EQ(cameraFamilyFromText("GoPro"), std::nullopt);
    EXPECT_EQ(cameraFamilyFromStoredText("GoPro"), CameraFamily::dji);
    EXPECT_EQ(cameraFamilyFromStoredText(""), CameraFamily::dji);
    EXPECT_EQ(cameraFamilyText(CameraFamily::goPro), "goPro");
}

// dateComponents needs exactly 14 characters, and a 13-character string or one with a non-digit
// fails as a whole. Each piece is then read on its own and never range-checked, so
// "20241399256199" gives month 13, hour 25, minute 61 and second 99.
TEST(DJIFilenameParser, TimestampDigitsAreTakenAsTheyStand) {
    EXPECT_EQ(dateComponents("20241399256199"), stamp(2024, 13, 99, 25, 61, 99));
    EXPECT_EQ(dateComponents("2024031514302"), std::nullopt);
    EXPECT_EQ(dateComponents("2024031514302x"), std::nullopt);
    // Mixed scripts: only the pieces written in ASCII digits are set.
    const auto mixed = dateComponents(QString::fromUtf8("2024٠٣15143022"));
    ASSERT_TRUE(mixed.has_value());
    // Only the month was written in Arabic-Indic digits, so only the month is unset and the other
    // five pieces keep their values.
    EXPECT_EQ(*mixed, (DateComponents{2024, std::nullopt, 15, 14, 30, 22, std::nullopt}));
}
