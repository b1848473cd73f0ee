/*
 * Checks the integrity chip's label, colours, symbol and tooltip as IntegrityChipStyle::of derives
 * them from a flag kind and the light or dark appearance. Every warning kind is expected in amber
 * with translucent fill and border and with a symbol, while slow motion gets muted text and no
 * symbol.
 */
#include "Views/Models/IntegrityChipStyle.h"

#include <gtest/gtest.h>

#include <QTextDocument>

namespace {

using Kind = RecordingIntegrity::Flag::Kind;
using Palette::Appearance;

// Returns the colour with only its alpha replaced, which matches how fill and border are derived
// from the foreground.
QColor at(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

TEST(IntegrityChipStyle, WarningsAreAmberWithASymbolAndSlowMotionIsQuiet) {
    struct Case {
        Kind kind;
        const char* label;
    };
    // The mismatch of 125 seconds is labelled "2 min", so the difference is shown in whole
    // minutes.
    const Case warnings[] = {
        {Kind::srtFilenameMismatch(125), "SRT/filename differ by 2 min"},
        {Kind::embeddedDateUnusable(RecordingStartResolver::Provenance::filename),
         "bad embedded date"},
        {Kind::of(Kind::Type::noSignalAtAll), "no recording date"},
        {Kind::of(Kind::Type::missingFirstChapter), "missing chapter 01"},
        {Kind::of(Kind::Type::chapterGap), "missing a chapter"},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Case& c : warnings) {
            SCOPED_TRACE(c.label);
            const IntegrityChipStyle style = IntegrityChipStyle::of({c.kind}, appearance);
            const QColor amber = Palette::amber(appearance);
            EXPECT_TRUE(style.showsSymbol);
            EXPECT_EQ(style.label, QLatin1String(c.label));
            EXPECT_EQ(style.foreground, amber);
            // Fill and border are the same amber at alpha 0.12 and 0.28.
            EXPECT_EQ(style.fill, at(amber, 0.12));
            EXPECT_EQ(style.border, at(amber, 0.28));
        }
        const IntegrityChipStyle slow =
            IntegrityChipStyle::of({Kind::of(Kind::Type::slowMotionDualTimebase)}, appearance);
        EXPECT_FALSE(slow.showsSymbol);
        EXPECT_EQ(slow.label, QStringLiteral("slow-mo"));
        EXPECT_EQ(slow.foreground, Palette::textTertiary(appearance));
        EXPECT_EQ(slow.fill, Palette::overlay(0.04, appearance));
        EXPECT_EQ(slow.border, Palette::overlaySubtle(appearance));
    }
    // Since amber differs by appearance, the derived fill differs too.
    EXPECT_NE(IntegrityChipStyle::of({Kind::of(Kind::Type::chapterGap)}, Appearance::light).fill,
              IntegrityChipStyle::of({Kind::of(Kind::Type::chapterGap)}, Appearance::dark).fill);
}

TEST(IntegrityChipStyle, HelpTextExplainsTheKindAsPlainWords) {
    const IntegrityChipStyle style = IntegrityChipStyle::of(
        {Kind::embeddedDateUnusable(RecordingStartResolver::Provenance::srtFirstCue)},
        Appearance::dark);
    // The tooltip is rich text starting with a paragraph tag, and it names the fallback source in
    // plain words.
    EXPECT_TRUE(style.toolTip.contains(QStringLiteral("uses the SRT first cue instead")));
    EXPECT_TRUE(style.toolTip.startsWith(QStringLiteral("<p")));
}

} // namespace
