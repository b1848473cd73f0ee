/*
 * Turns raw durations, byte counts, codec names, frame rates and timestamps into display text.
 * Each function is independent and maps bad or empty input to a fixed result.
 */
#include "Views/DisplayFormatters.h"

#include "Queue/DurationText.h"

#include <QLocale>

#include <cmath>

QString formatDuration(double seconds) {
    // NaN, infinities and negative values all show as zero.
    if (!std::isfinite(seconds) || seconds < 0) {
        return formatElapsed(0);
    }
    // 2.5 s becomes 3.
    return formatElapsed(std::round(seconds)); // std::round goes half away from zero
}

QString formatBytes(qint64 bytes) {
    // Dividing by 2^30 gives binary units: 1610612736 bytes gives "1.50 GB", and 536870912 bytes
    // gives 0.5, which becomes "512 MB".
    const double gigabytes = std::ldexp(double(bytes), -30);
    if (gigabytes >= 1.0) {
        return QString::asprintf("%.2f GB", gigabytes);
    }
    return QString::number(qint64(std::round(gigabytes * 1024))) + QStringLiteral(" MB");
}

QString codecLabel(const QString& codec) {
    // Matching ignores case; other codecs are upper-cased, so "vp9" becomes "VP9".
    const QString lower = codec.toLower();
    if (lower == QLatin1String("hevc") || lower == QLatin1String("h265")) {
        return QStringLiteral("HEVC");
    }
    if (lower == QLatin1String("h264") || lower == QLatin1String("avc1")) {
        return QStringLiteral("H.264");
    }
    return codec.toUpper();
}

QString fpsLabel(std::optional<double> rate) {
    if (!rate || !std::isfinite(*rate)) {
        return {};
    }
    // Rounds to hundredths, so 23.976 gives "23.98 fps" and 30.0 gives "30 fps". A missing or
    // non-finite rate gives an empty string.
    const double rounded = std::round(*rate * 100) / 100;
    if (rounded == std::floor(rounded)) {
        return QString::number(qint64(rounded)) + QStringLiteral(" fps");
    }
    return QString::asprintf("%.2f fps", rounded);
}

QString recordingDateText(const QDateTime& date) {
    // The current default locale names the month, and the time is shown in the local zone.
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d, yyyy"));
}

QString recordingTimeText(const QDateTime& date) {
    return QLocale().toString(date.toLocalTime(), QStringLiteral("HH:mm:ss"));
}
