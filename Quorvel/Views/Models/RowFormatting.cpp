/*
 * Stateless helpers that turn a row's raw values into the text shown. Each function stands alone
 * and shares nothing with the others.
 */
#include "Views/Models/RowFormatting.h"

#include <cmath>

namespace RowFormatting {

QString formatDuration(double seconds) {
    const qint64 total =
        std::isfinite(seconds) && seconds > 0 ? qint64(std::round(seconds)) : qint64(0);
    const qint64 hours = total / 3600;
    const qint64 minutes = total % 3600 / 60;
    const qint64 rest = total % 60;
    // Hours show only when nonzero. The minutes are then padded to two digits.
    if (hours == 0) {
        return QString::asprintf("%lld:%02lld", minutes, rest);
    }
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
}

QString formatBytes(qint64 bytes) {
    // Divides by 2^30, so "GB" here counts gibibytes. A negative size is clamped to 0 first.
    const double gigabytes = double(std::max<qint64>(bytes, 0)) / double(1LL << 30);
    if (gigabytes >= 1) {
        return QString::asprintf("%.2f GB", gigabytes);
    }
    // Example: 536870912 bytes is 0.5 in these units, which times 1024 gives "512 MB". Zero bytes
    // gives "0 MB".
    return QString::number(qint64(std::round(gigabytes * 1024))) + QStringLiteral(" MB");
}

QString codecLabel(const QString& codec) {
    // Matching ignores case. Any other codec keeps its own name, upper-cased, so "prores" becomes
    // "PRORES".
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
    // Rounds to hundredths first, so 29.97002997 becomes 29.97 and 30.0000001 becomes 30, which
    // then drops its decimals.
    const double rounded = std::round(*rate * 100) / 100;
    if (rounded == std::floor(rounded)) {
        return QString::number(qint64(rounded)) + QStringLiteral(" fps");
    }
    return QString::asprintf("%.2f fps", rounded);
}

QString recordingDate(const QDateTime& date, const QLocale& locale, const QTimeZone& zone) {
    // Converted to the given zone before formatting, so one instant can fall on a different day in
    // another zone. Month names follow the locale.
    return locale.toString(date.toTimeZone(zone), QStringLiteral("MMM d, yyyy"));
}

QString recordingTime(const QDateTime& date, const QLocale& locale, const QTimeZone& zone) {
    return locale.toString(date.toTimeZone(zone), QStringLiteral("HH:mm:ss"));
}

} // namespace RowFormatting
