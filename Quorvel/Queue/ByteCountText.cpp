/*
 * Formats a signed byte count in powers of 1000 up to EB, with the number of decimals depending on
 * the unit and trailing zeros trimmed.
 */
#include "Queue/ByteCountText.h"

#include <cmath>

QString byteCountText(qint64 bytes) {
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Magnitude as a double: exact enough for display and free of overflow at the minimum.
    const double magnitude = std::fabs(double(bytes));
    if (magnitude < 1000.0) {
        return sign + QString::number(qint64(magnitude)) +
               (magnitude == 1.0 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    int unit = 0;
    double value = magnitude / 1000.0;
    // Steps up while the value, rounded to this unit's decimals, would reach 1000. Example:
    // 999,999 bytes is 999.999 KB, which rounds to 1000, so it moves to 0.999999 MB, printed with
    // one decimal as "1.0" and trimmed to "1 MB".
    while (unit < 5) {
        // Round first, so 999,999 bytes reads "1 MB", not "1000 KB".
        const double scale = std::pow(10.0, decimals[unit]);
        if (std::round(value * scale) / scale < 1000.0) {
            break;
        }
        value /= 1000.0;
        ++unit;
    }
    QString text = QString::number(value, 'f', decimals[unit]);
    // Zeros are trimmed only after a decimal point, so "100" keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return sign + text + QLatin1Char(' ') + QLatin1String(units[unit]);
}
