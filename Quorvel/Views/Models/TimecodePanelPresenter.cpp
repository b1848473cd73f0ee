/*
 * Turns a job's timecode disclosure into the panel's timecode block, and answers the panel's
 * smaller questions about a job: its output folder and whether the verification section and its
 * progress bar show. timecodeBlock starts from a default block that still reads as loading, and it
 * fills that block only once a disclosure is present. provenanceWords supplies the wording for the
 * applied row's provenance line. It words two provenances itself and hands every other one to the
 * recording row's word.
 */
#include "Views/Models/TimecodePanelPresenter.h"

#include "Views/Models/RecordingRowPresenter.h"

#include <QFileInfo>

namespace TimecodePanelPresenter {

using Provenance = RecordingStartResolver::Provenance;

QString provenanceWords(Provenance origin) {
    // The recording row names no word for these two; the panel does.
    switch (origin) {
    case Provenance::embeddedCreationTime:
        return QStringLiteral("from creation time");
    case Provenance::unavailable:
        return QStringLiteral("no signal");
    default:
        return RecordingRowPresenter::provenanceWord(origin);
    }
}

TimecodeBlock timecodeBlock(const std::optional<TimecodeDisclosure>& disclosure) {
    TimecodeBlock block;
    if (!disclosure) {
        return block;
    }
    // With a disclosure the block stops reading. The source row shows the disclosure's own
    // timecode, or a dash when it has none.
    block.reading = false;
    block.sourceTimecode = disclosure->sourceTimecode.value_or(QStringLiteral("—"));
    if (disclosure->timecodeEnabled) {
        AppliedRow applied;
        applied.timecode = disclosure->appliedTimecode;
        // Without an applied timecode the row is still kept, so the override pencil still shows,
        // but its provenance line stays empty.
        if (applied.timecode) {
            // Reads as "· <provenance words> · <frame rate label> fps", for example "· no signal ·
            // 30 fps" for an unavailable origin.
            applied.provenanceLine = QStringLiteral("· ") + provenanceWords(disclosure->origin) +
                                     QStringLiteral(" · ") + disclosure->frameRateLabel() +
                                     QStringLiteral(" fps");
        }
        block.applied = applied;
    } else {
        // With stamping off there is no applied row, so offersOverride is false and the
        // passthrough note takes its place.
        block.showsPassthroughNote = true;
    }
    // The slow-motion note is set whether stamping is on or off.
    if (disclosure->isSlowMotion) {
        block.slowMotionNote =
            QStringLiteral("Slow-mo: timecode starts at the real recording time and advances at "
                           "the file's playback rate (") +
            disclosure->frameRateLabel() + QStringLiteral(" fps).");
    }
    return block;
}

QString outputFolder(const ConversionJob& job) {
    return QFileInfo(job.destinationPathString).path();
}

bool showsVerificationSection(const ConversionJob& job) {
    return job.status.type() == JobStatus::Type::completed;
}

bool showsVerificationProgress(const ConversionJob& job) {
    // Requiring the section first means a verifying status on a job that has not completed shows
    // no bar.
    return showsVerificationSection(job) &&
           job.verificationStatus.type() == VerificationStatus::Type::verifying;
}

OverrideButton overrideButton(bool overrideActive) {
    if (overrideActive) {
        return {true, Palette::Role::accent, QStringLiteral("Edit or revert TC override")};
    }
    return {false, Palette::Role::textSecondary, QStringLiteral("Override timecode")};
}

} // namespace TimecodePanelPresenter
