#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The list's small display texts: durations, sizes, codecs, rates and dates.
namespace RowFormatting {

// Rounded half away from zero: "0:59", "59:59", "1:02:05". A negative or
// non-finite count reads as zero.
QString formatDuration(double seconds);
// "1.50 GB" from one GiB up, else whole MiB: "512 MB". Negative reads as 0.
QString formatBytes(qint64 bytes);
// "HEVC", "H.264", else the codec upper-cased.
QString codecLabel(const QString& codec);
// "30 fps", "29.97 fps"; empty without a rate.
QString fpsLabel(std::optional<double> rate);
// "Mar 5, 2024" and "14:03:09" in the given locale and time zone.
QString recordingDate(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);
QString recordingTime(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);

} // namespace RowFormatting
