#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The short texts rows show. Numbers are written without a locale (ASCII
// digits, no grouping, a full stop); dates follow the user's locale.

// "0:59", "1:02:03": whole seconds, halves away from zero; "0:00" for a
// value that is negative or not finite.
QString formatDuration(double seconds);
// "734 MB", "1.46 GB" in powers of two.
QString formatBytes(qint64 bytes);
// "HEVC", "H.264", or the name upper-cased.
QString codecLabel(const QString& codec);
// "30 fps", "29.97 fps", or empty without a rate.
QString fpsLabel(std::optional<double> rate);
// "Mar 3, 2024" and "09:05:07" in the local time zone and the user's locale.
QString recordingDateText(const QDateTime& date);
QString recordingTimeText(const QDateTime& date);
