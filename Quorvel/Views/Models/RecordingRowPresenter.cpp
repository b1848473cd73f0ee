/*
 * Builds every text and flag of a recording row from the group, its display name, the caller's
 * total size and the integrity result if one exists. texts calls the smaller helpers in turn. A
 * present integrity result changes the date source from the first clip to the resolved date,
 * allows the provenance word and chips, and turns the no-date text into a dash. background picks
 * the row's fill from its selection and hover state.
 */
#include "Views/Models/RecordingRowPresenter.h"

#include "Views/Models/RowFormatting.h"

#include <algorithm>

namespace RecordingRowPresenter {

using Provenance = RecordingStartResolver::Provenance;

std::optional<QDateTime> startDate(const RecordGroup& group,
                                   const std::optional<RecordingIntegrity>& integrity) {
    // Once an integrity result exists, its resolved date is returned and the first clip's date is
    // never consulted.
    if (integrity) {
        return integrity->resolvedDate;
    }
    if (group.clips.isEmpty()) {
        return std::nullopt;
    }
    return group.clips.first().creationDate;
}

QString provenanceWord(Provenance provenance) {
    switch (provenance) {
    case Provenance::manualOverride:
        return QStringLiteral("manual");
    case Provenance::srtFirstCue:
        return QStringLiteral("from SRT cue");
    case Provenance::filename:
        return QStringLiteral("from filename");
    case Provenance::filesystem:
        return QStringLiteral("from file date");
    // The embedded creation time and unavailable both give empty text, so the row shows no source
    // word for them.
    case Provenance::embeddedCreationTime:
    case Provenance::unavailable:
        break;
    }
    return {};
}

std::optional<QString> streamSummary(const RecordGroup& group) {
    // Only the first clip's stream facts are shown.
    if (group.clips.isEmpty() || !group.clips.first().streamInfo) {
        return std::nullopt;
    }
    const StreamParameterGuard::VideoStreamParams& video = group.clips.first().streamInfo->video;
    QStringList parts{RowFormatting::codecLabel(video.codecName),
                      QStringLiteral("%1×%2").arg(video.width).arg(video.height)};
    const QString rate = RowFormatting::fpsLabel(video.frameRate());
    if (!rate.isEmpty()) {
        parts << rate;
    }
    return parts.join(QStringLiteral(" · "));
}

QString telemetryText(const RecordGroup& group) {
    // Only split recordings mention telemetry, so a single recording's sidecar is never counted.
    if (group.groupType != RecordGroup::GroupType::split) {
        return {};
    }
    const auto count = std::count_if(group.clips.cbegin(), group.clips.cend(),
                                     [](const DJIClip& clip) { return clip.srtFilePath; });
    return count > 0 ? QStringLiteral("+ %1 telemetry .SRT").arg(count) : QString();
}

bool badgeFlagged(const RecordGroup& group, const std::optional<RecordingIntegrity>& integrity) {
    // A split recording is never flagged here, whatever its integrity result says.
    return group.groupType == RecordGroup::GroupType::single && integrity &&
           integrity->hasWarnings();
}

RecordingRowTexts texts(const RecordGroup& group, const QString& displayName,
                        const std::optional<RecordingIntegrity>& integrity, qint64 totalBytes,
                        const QLocale& locale, const QTimeZone& zone) {
    RecordingRowTexts out;
    out.name = displayName;
    if (const std::optional<QDateTime> start = startDate(group, integrity)) {
        out.date = RowFormatting::recordingDate(*start, locale, zone);
        out.time = RowFormatting::recordingTime(*start, locale, zone);
        // The word appears only with a date and only when the result says a non-embedded signal
        // was used.
        if (integrity && integrity->usedNonEmbeddedSignal) {
            out.provenanceWord = provenanceWord(integrity->provenance);
        }
    } else {
        // Without a start date, an evaluated row shows a dash and an unevaluated one says "no
        // embedded date".
        out.noDate = integrity ? QStringLiteral("—") : QStringLiteral("no embedded date");
    }
    out.telemetry = telemetryText(group);
    if (integrity) {
        out.chips = integrity->flags;
    }
    out.streamSummary = streamSummary(group);
    out.isSplit = group.groupType == RecordGroup::GroupType::split;
    out.clipCount = group.clips.size();
    out.badgeFlagged = badgeFlagged(group, integrity);
    out.fileCount = QString::number(group.clips.size());
    // Only exactly one clip takes the singular noun, so zero clips read "0 files".
    out.fileNoun = group.clips.size() == 1 ? QStringLiteral(" file") : QStringLiteral(" files");
    out.duration = RowFormatting::formatDuration(group.totalDuration().seconds());
    // The size is the caller's total; no clip size is read here.
    out.size = RowFormatting::formatBytes(totalBytes);
    return out;
}

QColor background(bool selected, bool hovered, Palette::Appearance appearance) {
    if (selected) {
        QColor tint = Palette::accent();
        // Selection wins over hover, giving a 12% accent tint in either appearance.
        tint.setAlphaF(0.12f);
        return tint;
    }
    if (hovered) {
        // Hover alone gives a 2.5% overlay, black in light and white in dark.
        return Palette::overlay(0.025, appearance);
    }
    return Qt::transparent;
}

} // namespace RecordingRowPresenter
