/*
 * Decides what a join stamps as creation time and start timecode, and the console lines that
 * explain it. decide writes a mismatch warning first, then sets the creation time from the
 * resolved start when asked. It then picks the timecode: the typed one, else the GoPro camera's
 * when agreeingCameraTimecode finds it names the same second as the timecode computed from the
 * start, else that computed one. With neither value set it reports that nothing is stamped.
 */
#include "Queue/DateTimecodeStamping.h"

#include "Core/TimecodeFormatter.h"

#include <cmath>

namespace DateTimecodeStamping {

namespace {

// The camera's timecode, printed afresh, when it is valid and names the same
// second as the resolved one.
std::optional<QString> agreeingCameraTimecode(const Inputs& in, const QString& resolved) {
    // Only GoPro files with a probed timecode qualify, and the camera's timecode must be valid at
    // the clip's frame rate.
    if (!in.isGoPro || !in.cameraTimecode) {
        return std::nullopt;
    }
    const QString& camera = *in.cameraTimecode;
    if (!TimecodeFormatter::isValidTimecode(camera, in.frameRate)) {
        return std::nullopt;
    }
    const auto cameraHms = TimecodeFormatter::hourMinuteSecond(camera);
    const auto resolvedHms = TimecodeFormatter::hourMinuteSecond(resolved);
    // The comparison covers hours, minutes and seconds only, so the frames may differ; if either
    // side fails to parse, the camera value is rejected.
    if (!cameraHms || !resolvedHms || *cameraHms != *resolvedHms) {
        return std::nullopt;
    }
    const auto c = TimecodeFormatter::timecodeComponents(camera, in.frameRate);
    if (!c) {
        return std::nullopt;
    }
    // The timecode is rebuilt from the parsed components as two-digit hh:mm:ss:ff with colons.
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", (long long)c->hours,
                             (long long)c->minutes, (long long)c->seconds, (long long)c->frames);
}

} // namespace

Stamp decide(const Inputs& in) {
    Stamp stamp;
    // The warning shows the absolute gap rounded to whole seconds; -12.4 reads "12 s".
    if (in.mismatchSeconds) {
        stamp.lines.append(
            QString::asprintf(
                "Date/timecode: ⚠︎ SRT and filename disagree by %.0f s — using ",
                std::fabs(*in.mismatchSeconds)) +
            in.provenanceLabel);
    }
    // A creation time needs both the option and a resolved start.
    if (in.fixCreationDate && in.startDate) {
        stamp.creationTime = TimecodeFormatter::creationTimeText(*in.startDate);
    }
    bool cameraUsed = false;
    if (in.preserveTimecode) {
        if (in.typedTimecode) {
            stamp.timecode = in.typedTimecode;
        } else if (in.startDate) {
            const auto resolved =
                TimecodeFormatter::timecode(*in.startDate, in.frameRate, false, in.timeZone);
            // A failed conversion leaves the timecode unset instead of stamping a partial value.
            if (resolved.ok()) {
                if (const auto camera = agreeingCameraTimecode(in, resolved.value())) {
                    stamp.timecode = camera;
                    cameraUsed = true;
                } else {
                    stamp.timecode = resolved.value();
                }
            }
        }
    }
    // Example: with no start and no typed timecode, both values stay empty and this early return
    // skips the summary line.
    if (!stamp.creationTime && !stamp.timecode) {
        stamp.lines.append(QStringLiteral("Date/timecode: no usable signal "
                                          "(SRT/filename/creation_time/filesystem all absent) — "
                                          "stamping nothing"));
        return stamp;
    }
    QString source;
    // The label follows the same precedence as the timecode choice; when only the creation time is
    // set, the provenance label is used.
    if (in.typedTimecode) {
        source = QStringLiteral("manual override");
    } else if (cameraUsed) {
        source =
            QStringLiteral("camera timecode (date from ") + in.provenanceLabel + QLatin1Char(')');
    } else {
        source = in.provenanceLabel;
    }
    // An unset value is shown as a dash in the summary line.
    const QString dash = QStringLiteral("—");
    stamp.lines.append(QStringLiteral("Date/timecode resolved from ") + source +
                       QStringLiteral(": creation_time=") + stamp.creationTime.value_or(dash) +
                       QStringLiteral(", timecode=") + stamp.timecode.value_or(dash));
    return stamp;
}

} // namespace DateTimecodeStamping
