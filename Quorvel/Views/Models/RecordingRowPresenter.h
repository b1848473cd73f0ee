#pragma once

#include "Core/RecordGroup.h"
#include "Discovery/RecordingIntegrity.h"
#include "Views/Models/Palette.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// Everything a recording's row shows, as texts and flags. It reads no file:
// the total size comes from the scan's recorded file sizes, and the integrity
// result, when the row's evaluation has ended, from the list.
struct RecordingRowTexts {
    QString name;
    // The date line: the start's date and time, or `noDate` without a start.
    QString date;
    QString time;
    // Where the date came from ("from filename"), empty when it is the
    // embedded date or not known yet.
    QString provenanceWord;
    // "no embedded date" before the evaluation, "—" after it, else empty.
    QString noDate;
    // "+ 2 telemetry .SRT" for a split recording with sidecars, else empty.
    QString telemetry;
    QList<RecordingIntegrity::Flag> chips;
    std::optional<QString> streamSummary;
    // The badge.
    bool isSplit = false;
    qsizetype clipCount = 0;
    bool badgeFlagged = false;
    // The columns: the count in bold, then its noun; duration; size.
    QString fileCount;
    QString fileNoun;
    QString duration;
    QString size;

    bool operator==(const RecordingRowTexts&) const = default;
};

namespace RecordingRowPresenter {

// The evaluated start when the evaluation has ended, else the first clip's
// embedded creation date; none without clips.
std::optional<QDateTime> startDate(const RecordGroup& group,
                                   const std::optional<RecordingIntegrity>& integrity);
// "manual", "from SRT cue", "from filename", "from file date"; empty for the
// embedded date and for no date.
QString provenanceWord(RecordingStartResolver::Provenance provenance);
// "HEVC · 3840×2160 · 29.97 fps" from the first clip's video stream; the rate
// is left out when it has no label; none without stream facts.
std::optional<QString> streamSummary(const RecordGroup& group);
// "+ N telemetry .SRT" for a split recording with N >= 1 sidecars.
QString telemetryText(const RecordGroup& group);
// Only a single recording whose evaluation found a warning is flagged.
bool badgeFlagged(const RecordGroup& group, const std::optional<RecordingIntegrity>& integrity);

RecordingRowTexts texts(const RecordGroup& group, const QString& displayName,
                        const std::optional<RecordingIntegrity>& integrity, qint64 totalBytes,
                        const QLocale& locale = QLocale(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

// Accent tint when selected (also while hovered), a faint overlay when only
// hovered, else nothing.
QColor background(bool selected, bool hovered, Palette::Appearance appearance);

} // namespace RecordingRowPresenter
