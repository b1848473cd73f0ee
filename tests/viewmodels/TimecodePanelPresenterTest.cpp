/*
 * Checks the pure functions behind the timecode panel and the override editor. timecodeBlock turns
 * an optional disclosure into the panel's rows, and provenanceWords names where a start time came
 * from. The job helpers pick the output folder, decide when verification is shown, and style the
 * override button. OverrideEditor is driven through sync, setComponents, canSet, apply and revert,
 * with rates taken from their names or chosen from a source frame rate.
 */
#include "Views/Models/TimecodePanelPresenter.h"
#include "Views/Models/OverrideEditor.h"

#include <gtest/gtest.h>

namespace {

using namespace TimecodePanelPresenter;
using Provenance = RecordingStartResolver::Provenance;

// Builds a disclosure field by field; slow motion stays off unless it is asked for.
TimecodeDisclosure disclosure(std::optional<QString> source, bool enabled,
                              std::optional<QString> applied, Provenance origin, double rate,
                              bool slowMotion = false) {
    TimecodeDisclosure d;
    d.sourceTimecode = std::move(source);
    d.timecodeEnabled = enabled;
    d.appliedTimecode = std::move(applied);
    d.origin = origin;
    d.frameRate = rate;
    d.isSlowMotion = slowMotion;
    return d;
}

TEST(TimecodePanelPresenter, TimecodeBlockChoice) {
    const QString slowMo = "Slow-mo: timecode starts at the real recording time and advances at "
                           "the file's playback rate (29.97 fps).";
    struct Case {
        const char* name;
        std::optional<TimecodeDisclosure> disclosure;
        TimecodeBlock block;
    };
    // No disclosure gives a default block, and a missing source timecode shows as "—". The applied
    // row joins the provenance words and the rate, with 30000/1001 shown as "29.97 fps". The
    // slow-motion case has stamping off, so it has no applied row, and it carries the note.
    const Case cases[] = {
        {"still reading", std::nullopt, TimecodeBlock{}},
        {"dated by its file name",
         disclosure("10:00:00:00", true, "12:34:56:07", Provenance::filename, 30),
         {false, "10:00:00:00", AppliedRow{"12:34:56:07", "· from filename · 30 fps"}, false, {}}},
        {"typed, at a fractional rate",
         disclosure(std::nullopt, true, "01:02:03:04", Provenance::manualOverride, 30000.0 / 1001),
         {false, "—", AppliedRow{"01:02:03:04", "· manual · 29.97 fps"}, false, {}}},
        {"no date signal still offers the pencil",
         disclosure("10:00:00:00", true, std::nullopt, Provenance::unavailable, 25),
         {false, "10:00:00:00", AppliedRow{std::nullopt, ""}, false, {}}},
        {"stamping off, slow motion",
         disclosure(std::nullopt, false, std::nullopt, Provenance::srtFirstCue, 30000.0 / 1001,
                    true),
         {false, "—", std::nullopt, true, slowMo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimecodeBlock block = timecodeBlock(c.disclosure);
        EXPECT_EQ(block, c.block);
        // The override is offered exactly when an applied row exists, including the no-signal row
        // that has no timecode.
        EXPECT_EQ(block.offersOverride(), c.block.applied.has_value());
    }
    EXPECT_FALSE(timecodeBlock(std::nullopt).offersOverride());
}

TEST(TimecodePanelPresenter, ProvenanceWords) {
    const std::pair<Provenance, const char*> cases[] = {
        {Provenance::manualOverride, "manual"},
        {Provenance::srtFirstCue, "from SRT cue"},
        {Provenance::filename, "from filename"},
        {Provenance::embeddedCreationTime, "from creation time"},
        {Provenance::filesystem, "from file date"},
        {Provenance::unavailable, "no signal"},
    };
    for (const auto& [origin, words] : cases)
        EXPECT_EQ(provenanceWords(origin), QString::fromUtf8(words));
}

TEST(TimecodePanelPresenter, OutputFolderVerificationSectionAndPencil) {
    ConversionJob job;
    job.destinationPathString = "/media/me/Card/Out/Trip.mp4";
    // The folder is the destination's parent directory, without a trailing slash.
    EXPECT_EQ(outputFolder(job), "/media/me/Card/Out");

    // Of these statuses, only completed shows the verification section and, while verifying, its
    // progress.
    const std::pair<JobStatus, bool> statuses[] = {
        {JobStatus::pending(), false},   {JobStatus::active(), false},
        {JobStatus::failed("x"), false}, {JobStatus::cancelled(), false},
        {JobStatus::completed(), true},
    };
    for (const auto& [status, shown] : statuses) {
        job.status = status;
        job.verificationStatus = VerificationStatus::verifying();
        EXPECT_EQ(showsVerificationSection(job), shown) << int(status.type());
        EXPECT_EQ(showsVerificationProgress(job), shown) << int(status.type());
    }
    // Once the job is verified, the progress is no longer shown.
    job.verificationStatus = VerificationStatus::verified();
    EXPECT_FALSE(showsVerificationProgress(job));

    EXPECT_EQ(overrideButton(false),
              (OverrideButton{false, Palette::Role::textSecondary, "Override timecode"}));
    EXPECT_EQ(overrideButton(true),
              (OverrideButton{true, Palette::Role::accent, "Edit or revert TC override"}));
}

TEST(OverrideEditor, RatesFromTheirNamesAndTheEditorsRate) {
    // Names are matched as written: "29.97d" is the drop-frame form, while "59.9" and "30.0" are
    // not recognised.
    ASSERT_TRUE(OverrideEditor::rate("29.97d"));
    EXPECT_TRUE(OverrideEditor::rate("29.97d")->dropFrame);
    EXPECT_FALSE(OverrideEditor::rate("29.97")->dropFrame);
    EXPECT_NEAR(OverrideEditor::rate("23.976")->framesPerSecond, 23.976, 1e-3);
    EXPECT_FALSE(OverrideEditor::rate("59.9"));
    EXPECT_FALSE(OverrideEditor::rate("30.0"));

    // 23.976 and 24 both map to "24". Fractional rates such as 29.97 and 119.88 go up to the next
    // whole rate. No source gives "30", and any rate not in the list, including 0, NaN and 1e12,
    // gives "25".
    const std::pair<std::optional<double>, const char*> cases[] = {
        {23.976, "24"},       {24, "24"},   {25, "25"},           {29.97, "30"}, {30, "30"},
        {47.952, "48"},       {48, "48"},   {50, "50"},           {59.94, "60"}, {60, "60"},
        {119.88, "120"},      {120, "120"}, {std::nullopt, "30"}, {15, "25"},    {0, "25"},
        {std::nan(""), "25"}, {1e12, "25"},
    };
    for (const auto& [source, name] : cases) {
        const OverrideEditor::Rate rate = OverrideEditor::editorRate(source);
        EXPECT_EQ(rate.name, QString::fromUtf8(name)) << source.value_or(-1);
        // A rate chosen this way is not drop-frame.
        EXPECT_FALSE(rate.dropFrame);
    }
}

TEST(OverrideEditor, SetIsOfferedOnlyForATimecodeAtTheRate) {
    using C = OverrideEditor::Components;
    struct Case {
        C components;
        double source;
        bool valid;
    };
    // Components run days, hours, minutes, seconds, frames and sub-frames. Frames must stay below
    // the whole rate, so 29 is the largest at 29.97 and 59 the largest at 59.94. Hours stop at 23,
    // and minutes and seconds at 59.
    const Case cases[] = {
        {C{0, 0, 0, 0, 0, 0}, 30, true},
        {C{0, 23, 59, 59, 29, 0}, 29.97, true},
        {C{0, 0, 0, 0, 30, 0}, 29.97, false},
        {C{0, 0, 0, 0, 59, 0}, 59.94, true}, // counted in 60, not in 25
        {C{0, 0, 0, 0, 60, 0}, 60, false},
        {C{0, 0, 0, 0, 24, 0}, 25, true},
        {C{0, 0, 0, 0, 25, 0}, 25, false},
        {C{0, 24, 0, 0, 0, 0}, 30, false},
        {C{0, 0, 60, 0, 0, 0}, 30, false},
        {C{0, 0, 0, 60, 0, 0}, 30, false},
    };
    for (const Case& c : cases) {
        OverrideEditor editor;
        // Syncing with no stored override sets only the rate.
        editor.sync(std::nullopt, c.source);
        editor.setComponents(c.components);
        EXPECT_EQ(editor.canSet(), c.valid)
            << OverrideEditor::text(c.components).toStdString() << " at " << c.source;
        // What is not offered is never written.
        EXPECT_EQ(editor.apply().has_value(), c.valid);
        EXPECT_EQ(editor.overrideActive(), c.valid);
    }
}

TEST(OverrideEditor, WritesHoursMinutesSecondsFramesAndReadsThemBack) {
    OverrideEditor editor;
    editor.sync(std::nullopt, 29.97);
    EXPECT_FALSE(editor.overrideActive());
    EXPECT_EQ(editor.components(), OverrideEditor::Components{});
    // Days and sub-frames are never written.
    editor.setComponents({5, 1, 2, 3, 4, 50});
    EXPECT_EQ(editor.apply(), QString("01:02:03:04"));
    EXPECT_TRUE(editor.overrideActive());

    // Syncing with a stored override reads its text back into components and marks the override
    // active.
    editor.sync(QString("01:02:03:04"), 29.97);
    EXPECT_TRUE(editor.overrideActive());
    EXPECT_EQ(editor.components(), (OverrideEditor::Components{0, 1, 2, 3, 4, 0}));

    // Zero is an override like any other.
    editor.revert();
    EXPECT_FALSE(editor.overrideActive());
    // After revert the components are zero, so apply writes all zeros.
    EXPECT_EQ(editor.apply(), QString("00:00:00:00"));

    // A text that does not read is no override; one out of range reads as it stands.
    editor.sync(QString("01:02:03;04"), 30);
    // The semicolon form does not parse, which leaves no override and zeroed components.
    EXPECT_FALSE(editor.overrideActive());
    EXPECT_EQ(editor.components(), OverrideEditor::Components{});
    editor.sync(QString("00:00:00:45"), 30);
    EXPECT_TRUE(editor.overrideActive());
    EXPECT_EQ(editor.components().frames, 45);
    // 45 frames are read as stored but exceed what 30 fps allows, so Set is not offered.
    EXPECT_FALSE(editor.canSet());
}

} // namespace
