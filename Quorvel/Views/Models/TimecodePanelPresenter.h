#pragma once

#include "Core/ConversionJob.h"
#include "Discovery/RecordingStartResolver.h"
#include "Discovery/TimecodeDisclosure.h"
#include "Views/Models/Palette.h"

#include <QString>

#include <optional>

// What an open queue row's panel shows: the timecode block (the source's own
// timecode, the one stamping writes and where it comes from), the output
// folder and whether the verification section follows. Pure functions of the
// job and of its disclosure, which is absent while it is being read.
namespace TimecodePanelPresenter {

// Labels of the panel's rows, in their fixed-width column.
inline const QString sourceLabel = QStringLiteral("Source TC");
inline const QString appliedLabel = QStringLiteral("Applied TC");
inline const QString outputLabel = QStringLiteral("Output");
inline const QString readingText = QStringLiteral("Reading timecode…");
inline const QString passthroughNote =
    QStringLiteral("Timecode from recording time is off — source timecode passed through.");
inline const QString noSignal = QStringLiteral("no signal");

struct AppliedRow {
    // Absent when no date gave a timecode: the row then says "no signal".
    std::optional<QString> timecode;
    // "· from filename · 30 fps"; empty without a timecode.
    QString provenanceLine;
    bool operator==(const AppliedRow&) const = default;
};

struct TimecodeBlock {
    // No disclosure yet: only "Reading timecode…", nothing else of the block.
    bool reading = true;
    // The source's own timecode, "—" when it carries none.
    QString sourceTimecode;
    // Present while stamping is on; the passthrough note stands in for it otherwise.
    std::optional<AppliedRow> applied;
    bool showsPassthroughNote = false;
    std::optional<QString> slowMotionNote;
    // The pencil goes with the applied row, also when it says "no signal".
    bool offersOverride() const { return applied.has_value(); }
    bool operator==(const TimecodeBlock&) const = default;
};
TimecodeBlock timecodeBlock(const std::optional<TimecodeDisclosure>& disclosure);

QString provenanceWords(RecordingStartResolver::Provenance origin);

// The folder the job writes into, never the file name.
QString outputFolder(const ConversionJob& job);

// The verification section belongs to completed jobs only; its bar shows
// while a verification runs.
bool showsVerificationSection(const ConversionJob& job);
bool showsVerificationProgress(const ConversionJob& job);

struct OverrideButton {
    bool filled = false;
    Palette::Role tint = Palette::Role::textSecondary;
    QString help;
    bool operator==(const OverrideButton&) const = default;
};
OverrideButton overrideButton(bool overrideActive);

} // namespace TimecodePanelPresenter
