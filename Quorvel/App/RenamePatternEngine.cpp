/*
 * Builds output stems from a rename pattern. render fills in the recording's name, its date and
 * time in the given zone and a zero-padded counter, then passes the text through cleanedStem. When
 * nothing survives, it returns the plain name. uniqueName appends _2, _3 and so on until
 * TakenNames, which compares case-folded text, no longer holds the candidate.
 */
#include "App/RenamePatternEngine.h"

#include <algorithm>
#include <limits>

namespace RenamePatternEngine {

namespace {

// These are the nine characters cleanedStem turns into "-"; every other character goes on to the
// control-character test.
bool isIllegal(QChar c) {
    switch (c.unicode()) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// The counter is start plus index, written with at least digits characters counting the sign. With
// start 1, index 4 and digits 3, the value 5 becomes "005". A value of -7 gives padding 3-1-1 = 1
// and "-07".
QString counterText(const Options& options, qint64 index) {
    qint64 value = 0;
    if (__builtin_add_overflow(options.start, index, &value)) {
        // Past the last counter value the count saturates rather than wraps.
        value = index < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    const int width = int(std::clamp<qint64>(options.digits, 0, 64));
    // -(value + 1) + 1ULL takes the magnitude without negating the minimum qint64 in signed
    // arithmetic.
    QString digits = QString::number(value < 0 ? -(value + 1) + 1ULL : quint64(value));
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const int padding = width - int(sign.size()) - int(digits.size());
    if (padding > 0) {
        digits.prepend(QString(padding, QLatin1Char('0')));
    }
    return sign + digits;
}

} // namespace

QString dateString(const QDateTime& date, const QTimeZone& calendar) {
    // The day is read after conversion to the zone, so 23:30 UTC reads as the next day in a zone
    // two hours ahead.
    const QDate day = date.toTimeZone(calendar).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString timeString(const QDateTime& date, const QTimeZone& calendar) {
    const QTime time = date.toTimeZone(calendar).time();
    return QString::asprintf("%02d.%02d.%02d", time.hour(), time.minute(), time.second());
}

QString cleanedStem(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isIllegal(c)) {
            out.append(QLatin1Char('-'));
        } else if (c.category() != QChar::Other_Control) {
            out.append(c);
        }
    }
    // Trimming first lets dots behind leading spaces be found, and trimming again afterwards
    // removes spaces behind the dots, so "  ..a:b " ends as "a-b".
    out = out.trimmed();
    qsizetype dots = 0;
    while (dots < out.size() && out.at(dots) == QLatin1Char('.')) {
        ++dots;
    }
    return out.mid(dots).trimmed();
}

QString render(const QString& name, const std::optional<QDateTime>& date, const Options& options,
               qint64 index, const QTimeZone& calendar) {
    const QString dateText = date ? dateString(*date, calendar) : QString();
    const QString timeText = date ? timeString(*date, calendar) : QString();
    QString text = options.pattern;
    text.replace(QStringLiteral("{name}"), name);
    text.replace(QStringLiteral("{date}"), dateText);
    text.replace(QStringLiteral("{time}"), timeText);
    text.replace(QStringLiteral("{###}"), counterText(options, index));
    const QString cleaned = cleanedStem(text);
    return cleaned.isEmpty() ? name : cleaned;
}

bool isTaken(const QString& name, const TakenNames& taken) {
    return taken.contains(name);
}

QString uniqueName(const QString& stem, const TakenNames& taken) {
    if (!isTaken(stem, taken)) {
        return stem;
    }
    // Numbering starts at 2. With "clip" and "Clip_2" taken, the answer is "clip_3", since taken
    // names compare case-folded.
    for (qint64 n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n);
        if (!isTaken(candidate, taken)) {
            return candidate;
        }
    }
}

} // namespace RenamePatternEngine
