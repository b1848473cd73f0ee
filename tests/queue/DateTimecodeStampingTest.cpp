/*
 * Tests how the stamp for a joined file is chosen: a creation time in UTC, a timecode, and log
 * lines naming where they came from. decide() takes an Inputs record. When the start date is
 * known, the derived timecode is its local time of day plus frames computed from the milliseconds.
 * A camera timecode replaces it only when the clip is a GoPro clip, the timecode is a valid
 * non-drop value, and it agrees with the start to the second. A typed timecode overrides both.
 */
#include "Queue/DateTimecodeStamping.h"

#include <gtest/gtest.h>

using DateTimecodeStamping::Inputs;
using DateTimecodeStamping::Stamp;

namespace {

// Two hours ahead of UTC, whatever the machine says.
const QTimeZone kZone(7200);

// Every time falls on one day in a fixed UTC+2 zone, so 10:15:30.400 local is written as
// 08:15:30.400Z.
QDateTime local(int h, int m, int s, int ms) {
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms), kZone);
}

// Builds inputs for a GoPro clip at 25 fps whose date comes from the first SRT cue and whose
// camera timecode is the given text. Each case then adjusts single fields from here.
Inputs goPro(const QDateTime& start, const char* cameraTimecode) {
    Inputs in;
    in.fixCreationDate = true;
    in.preserveTimecode = true;
    in.startDate = start;
    in.provenanceLabel = QStringLiteral("SRT first cue");
    in.isGoPro = true;
    in.cameraTimecode = QString::fromUtf8(cameraTimecode);
    in.frameRate = 25.0;
    in.timeZone = kZone;
    return in;
}

// Formats the final log line. The creation and timecode columns show "—" when nothing is stamped
// for them.
QString resolvedLine(const QString& source, const char* creation, const char* timecode) {
    return "Date/timecode resolved from " + source + ": creation_time=" + creation +
           ", timecode=" + timecode;
}

const QString kNoSignal = QStringLiteral("Date/timecode: no usable signal "
                                         "(SRT/filename/creation_time/filesystem all absent) — "
                                         "stamping nothing");

} // namespace

TEST(DateTimecodeStamping, PrecedenceOfTypedCameraAndResolvedTimecodes) {
    struct Case {
        const char* name;
        Inputs in;
        Stamp expected;
    };
    // At 25 fps the 400 ms of the start give frame 10 (0.4 × 25), so a derived timecode reads
    // 10:15:30:10 while the camera's says frame 12. Which of the two appears shows which source
    // won.
    Inputs dji = goPro(local(10, 15, 30, 400), "10:15:30:12");
    dji.isGoPro = false;
    Inputs typedNoDate = goPro(local(0, 0, 0, 0), "10:15:30:12");
    typedNoDate.startDate.reset();
    typedNoDate.fixCreationDate = false;
    typedNoDate.typedTimecode = QStringLiteral("01:02:03:04");
    typedNoDate.provenanceLabel = QStringLiteral("no usable signal");
    // Timecodes are off, so even a typed timecode stamps none, but the log still names the manual
    // override as the source.
    Inputs typedButOff = goPro(local(10, 15, 30, 400), "10:15:30:12");
    typedButOff.preserveTimecode = false;
    typedButOff.typedTimecode = QStringLiteral("99:99");
    Inputs at30 = goPro(local(10, 15, 30, 500), "10:15:30:29");
    // At 30 fps, frame 29 is in range while the 500 ms start would give frame 15, so agreement is
    // judged on whole seconds only.
    at30.frameRate = 30.0;
    // Frame 25 is one past the last frame that exists at 25 fps.
    Inputs frameTooHigh = goPro(local(10, 15, 30, 400), "10:15:30:25");

    const Case cases[] = {
        {"camera timecode agreeing to the second wins",
         goPro(local(10, 15, 30, 400), "10:15:30:12"),
         {"2024-05-01T08:15:30.400Z",
          "10:15:30:12",
          {resolvedLine("camera timecode (date from SRT first cue)", "2024-05-01T08:15:30.400Z",
                        "10:15:30:12")}}},
        {"camera timecode a second off loses",
         goPro(local(10, 15, 31, 0), "10:15:30:12"),
         {"2024-05-01T08:15:31.000Z",
          "10:15:31:00",
          {resolvedLine("SRT first cue", "2024-05-01T08:15:31.000Z", "10:15:31:00")}}},
        {"drop-frame camera timecode is never used",
         goPro(local(10, 15, 30, 400), "10:15:30;12"),
         {"2024-05-01T08:15:30.400Z",
          "10:15:30:10",
          {resolvedLine("SRT first cue", "2024-05-01T08:15:30.400Z", "10:15:30:10")}}},
        {"frames beyond the rate make the camera timecode invalid",
         frameTooHigh,
         {"2024-05-01T08:15:30.400Z",
          "10:15:30:10",
          {resolvedLine("SRT first cue", "2024-05-01T08:15:30.400Z", "10:15:30:10")}}},
        {"camera timecode of a DJI clip is ignored",
         dji,
         {"2024-05-01T08:15:30.400Z",
          "10:15:30:10",
          {resolvedLine("SRT first cue", "2024-05-01T08:15:30.400Z", "10:15:30:10")}}},
        {"camera timecode checked at 30 fps",
         at30,
         {"2024-05-01T08:15:30.500Z",
          "10:15:30:29",
          {resolvedLine("camera timecode (date from SRT first cue)", "2024-05-01T08:15:30.500Z",
                        "10:15:30:29")}}},
        {"typed timecode without any date",
         typedNoDate,
         {std::nullopt, "01:02:03:04", {resolvedLine("manual override", "—", "01:02:03:04")}}},
        {"typed timecode with timecodes off still names the source",
         typedButOff,
         {"2024-05-01T08:15:30.400Z",
          std::nullopt,
          {resolvedLine("manual override", "2024-05-01T08:15:30.400Z", "—")}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTimecodeStamping::decide(c.in), c.expected) << c.name;
    }
}

TEST(DateTimecodeStamping, NoSignalAndMismatchLines) {
    // With no date, no timecode and nothing typed, decide stamps nothing and logs only the
    // no-signal line.
    Inputs onlyDate;
    onlyDate.fixCreationDate = true;
    onlyDate.provenanceLabel = QStringLiteral("no usable signal");
    onlyDate.timeZone = kZone;
    EXPECT_EQ(DateTimecodeStamping::decide(onlyDate),
              (Stamp{std::nullopt, std::nullopt, {kNoSignal}}));

    Inputs mismatch = goPro(local(10, 0, 0, 0), "nothing");
    mismatch.preserveTimecode = false;
    mismatch.provenanceLabel = QStringLiteral("manual override");
    // A mismatch of -300.4 s is reported as 300 s, without sign or fraction, in a warning line
    // that comes before the resolved line.
    mismatch.mismatchSeconds = -300.4;
    const Stamp stamp = DateTimecodeStamping::decide(mismatch);
    ASSERT_EQ(stamp.lines.size(), 2);
    EXPECT_EQ(stamp.lines[0],
              "Date/timecode: ⚠︎ SRT and filename disagree by 300 s — using manual override");
    EXPECT_EQ(stamp.lines[1], resolvedLine("manual override", "2024-05-01T08:00:00.000Z", "—"));
}
