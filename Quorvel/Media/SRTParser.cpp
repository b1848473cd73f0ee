/*
 * Turns subtitle-format telemetry text into cues and back. parse strips a leading byte-order mark,
 * folds CR LF and lone CR into LF, cuts the text at blank lines with splitBlocks, and hands each
 * block with its position to parseCue. parseCue finds the timing line, an optional cue number
 * above it and the payload below, then looks for a wall-clock date in the payload. Numbers are
 * read only through readDecimal, which rejects anything but ASCII digits and any value outside 64
 * bits, so a malformed or huge field drops the cue instead of wrapping. serialize writes cues back
 * with comma millisecond separators.
 */
#include "Media/SRTParser.h"

#include <QRegularExpression>

namespace SRTParser {
namespace {

// Compiled once per process (function-local statics are thread-safe) and
// shared read-only. Unicode properties make \d and \s match every script's
// digits and spaces; digits that are not ASCII then fail to read as numbers.
const QRegularExpression& blockSeparator() {
    // A blank line is two line feeds with only spaces or tabs between them; lines holding other
    // blank characters do not separate blocks.
    static const QRegularExpression pattern(QStringLiteral("\n[ \t]*\n"));
    return pattern;
}

const QRegularExpression& timingLine() {
    // Not anchored, so text after the end time is ignored; hours take any number of digits,
    // minutes and seconds one or two, the fraction one to three after a comma or dot, e.g.
    // "0:01:02,5 --> 0:01:03.250".
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d+):(\d{1,2}):(\d{1,2})[.,](\d{1,3})\s*-->\s*)"
                       R"((\d+):(\d{1,2}):(\d{1,2})[.,](\d{1,3}))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& wallClockPattern() {
    // A four-digit year, then month and day separated by '-', '.' or '/', then a space or 'T' and
    // the time to the second, with an optional fraction of up to three digits.
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d{4})[-./](\d{1,2})[-./](\d{1,2})[ T](\d{1,2}):(\d{1,2}):(\d{1,2}))"
                       R"((?:[.,](\d{1,3}))?)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// An optional sign and one or more ASCII digits whose value fits 64 bits.
std::optional<std::int64_t> readDecimal(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Accumulate on the negative side, which holds one value more.
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        // Digits are subtracted, so "1234" builds -1, -12, -123, -1234; this lets INT64_MIN itself
        // read when the sign is negative, and each step is overflow-checked.
        if (__builtin_mul_overflow(value, std::int64_t{10}, &value) ||
            __builtin_sub_overflow(value, std::int64_t(c.unicode() - u'0'), &value)) {
            return std::nullopt;
        }
    }
    if (negative) {
        return value;
    }
    // "9223372036854775808" accumulates to INT64_MIN, which has no positive counterpart, so it is
    // rejected here.
    if (value == INT64_MIN) {
        return std::nullopt;
    }
    return -value;
}

// Tabs and the Unicode space separators; line ends are not spaces here.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedBlanks(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front())) {
        text = text.mid(1);
    }
    while (!text.isEmpty() && isBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    // LF, vertical tab, form feed and CR, then NEL and the Unicode line and paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Lets splitBlocks drop empty lines at the edges of a piece, so extra line feeds after a separator
// never form an empty block.
QStringView trimmedLineEnds(QStringView text) {
    while (!text.isEmpty() && isLineEnd(text.front())) {
        text = text.mid(1);
    }
    while (!text.isEmpty() && isLineEnd(text.back())) {
        text.chop(1);
    }
    return text;
}

// Hours, minutes, seconds and fraction from four consecutive capture groups.
std::optional<std::int64_t> timeFromGroups(const QRegularExpressionMatch& match, int first) {
    const auto hours = readDecimal(match.capturedView(first));
    const auto minutes = readDecimal(match.capturedView(first + 1));
    const auto seconds = readDecimal(match.capturedView(first + 2));
    if (!hours || !minutes || !seconds) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    // Folds h, m, s into milliseconds with each step overflow-checked: 1:02:03,5 gives
    // ((1*60+2)*60+3)*1000+500 = 3723500. Minutes or seconds above 59 are not rejected; they
    // simply add on.
    if (__builtin_mul_overflow(*hours, std::int64_t{60}, &total) ||
        __builtin_add_overflow(total, *minutes, &total) ||
        __builtin_mul_overflow(total, std::int64_t{60}, &total) ||
        __builtin_add_overflow(total, *seconds, &total) ||
        __builtin_mul_overflow(total, std::int64_t{1000}, &total) ||
        __builtin_add_overflow(total, milliseconds(match.capturedView(first + 3)), &total)) {
        return std::nullopt;
    }
    return total;
}

QString timeText(std::int64_t milliseconds) {
    // Negative times print as zero, and hours keep every digit past two; 3723500 prints as
    // 01:02:03,500.
    const std::int64_t t = std::max<std::int64_t>(milliseconds, 0);
    return QString::asprintf("%02lld:%02lld:%02lld,%03lld", static_cast<long long>(t / 3'600'000),
                             static_cast<long long>((t / 60'000) % 60),
                             static_cast<long long>((t / 1000) % 60),
                             static_cast<long long>(t % 1000));
}

} // namespace

Document parse(const QString& text) {
    QString normalised = text;
    // Drops the U+FEFF byte-order mark so it cannot stick to the first cue's number line.
    if (normalised.startsWith(QChar(0xFEFF))) {
        normalised.remove(0, 1);
    }
    // CR LF must become one LF before lone CRs are converted, or each pair would become two line
    // feeds and split every block.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');

    Document document;
    const QStringList blocks = splitBlocks(normalised);
    // Positions count every non-empty block, including ones that fail to parse, so fallback
    // indices follow block order in the text.
    for (qsizetype position = 0; position < blocks.size(); ++position) {
        if (auto cue = parseCue(blocks.at(position), position)) {
            document.cues.append(std::move(*cue));
        }
    }
    return document;
}

QStringList splitBlocks(const QString& normalisedText) {
    QStringList blocks;
    const auto keep = [&blocks](QStringView piece) {
        const QStringView trimmed = trimmedLineEnds(piece);
        if (!trimmed.isEmpty()) {
            blocks.append(trimmed.toString());
        }
    };
    qsizetype pieceStart = 0;
    auto matches = blockSeparator().globalMatch(normalisedText);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        keep(QStringView(normalisedText).mid(pieceStart, match.capturedStart() - pieceStart));
        pieceStart = match.capturedEnd();
    }
    keep(QStringView(normalisedText).mid(pieceStart));
    return blocks;
}

std::optional<Cue> parseCue(const QString& block, qsizetype position) {
    const QStringList lines = block.split(u'\n');
    qsizetype timingIndex = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only the first line holding an arrow is tried; if it does not match the timing pattern,
        // the whole block is dropped.
        if (lines.at(i).contains(QStringLiteral("-->"))) {
            timingIndex = i;
            break;
        }
    }
    if (timingIndex < 0) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = timingLine().match(lines.at(timingIndex));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto start = timeFromGroups(match, 1);
    const auto end = timeFromGroups(match, 5);
    if (!start || !end) {
        return std::nullopt;
    }

    Cue cue;
    cue.index = std::int64_t(position) + 1;
    // The number line normally sits right above the timing line, but
    // cameras and editors sometimes put a note between them.
    for (qsizetype i = timingIndex - 1; i >= 0; --i) {
        const QStringView candidate = trimmedBlanks(lines.at(i));
        if (candidate.isEmpty()) {
            continue;
        }
        // Walks upward past blank lines and any line that is not wholly a number; with no number
        // found, the position + 1 fallback stays.
        if (const auto number = readDecimal(candidate)) {
            cue.index = *number;
            break;
        }
    }
    cue.startMilliseconds = *start;
    cue.endMilliseconds = *end;

    qsizetype payloadEnd = lines.size();
    // Trailing blank payload lines go, but payloadEnd never drops below timingIndex + 1, so a cue
    // without text gets an empty payload.
    while (payloadEnd > timingIndex + 1 && trimmedBlanks(lines.at(payloadEnd - 1)).isEmpty()) {
        --payloadEnd;
    }
    cue.payload = lines.mid(timingIndex + 1, payloadEnd - timingIndex - 1).join(u'\n');
    cue.wallClock = wallClock(cue.payload);
    return cue;
}

std::int64_t milliseconds(QStringView fraction) {
    // Only the first three digits count, scaled by how many there are: "5" is 500, "05" is 50,
    // "050" is 50; text that does not read as a decimal gives 0.
    const QStringView digits = fraction.left(3);
    if (digits.isEmpty()) {
        return 0;
    }
    const auto value = readDecimal(digits);
    if (!value) {
        return 0;
    }
    switch (digits.size()) {
    case 1:
        return *value * 100;
    case 2:
        return *value * 10;
    default:
        return *value;
    }
}

std::optional<DateComponents> wallClock(const QString& payload) {
    const QRegularExpressionMatch match = wallClockPattern().match(payload);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto component = [&match](int group) -> std::optional<int> {
        const auto value = readDecimal(match.capturedView(group));
        // The groups hold at most four digits, so any value that reads fits.
        return value ? std::optional<int>(int(*value)) : std::nullopt;
    };
    DateComponents components;
    components.year = component(1);
    components.month = component(2);
    components.day = component(3);
    components.hour = component(4);
    components.minute = component(5);
    components.second = component(6);
    if (match.hasCaptured(7) && !match.capturedView(7).isEmpty()) {
        // A fraction "25" becomes 250 ms and then 250000000 ns; at most 999000000, which fits an
        // int.
        components.nanosecond = int(milliseconds(match.capturedView(7)) * 1'000'000);
    }
    return components;
}

QString serialize(const Document& document) {
    QString text;
    for (const Cue& cue : document.cues) {
        // The stored index is written as it is; nothing is renumbered here.
        text += QString::number(cue.index);
        text += u'\n';
        text += timeText(cue.startMilliseconds);
        text += QStringLiteral(" --> ");
        text += timeText(cue.endMilliseconds);
        text += u'\n';
        text += cue.payload;
        // A blank line ends every cue, the last included; a document without cues gives an empty
        // string.
        text += QStringLiteral("\n\n");
    }
    return text;
}

} // namespace SRTParser
