/*
 * Recognises camera file names. parse cuts a path down to its last component, refuses over-long,
 * invalid or control-character names, and splits off a lower-cased extension to set the media
 * kind. It then tries the timestamped DJI, legacy DJI and GoPro chapter patterns on the stem in
 * that order, and fills a Parsed from the first match. Every captured number goes through
 * toInteger, which takes ASCII digits only, so a match on another script's digits gives no result
 * instead of a wrong number. Each pattern is compiled once, as a function-local static.
 */
#include "Core/DJIFilenameParser.h"

#include <QRegularExpression>

#include <limits>

namespace DJIFilenameParser {

namespace {

// No real file name comes near this; it bounds the pattern work on hostile input.
constexpr qsizetype longestName = 1024;

// Unicode properties make \d match any script's decimal digit, so a name
// written in other digits is caught here and then refused by toInteger.

QRegularExpression compiled(const char* text) {
    // Case-insensitive, so dji_0001 and gx010001 match as well as their upper-case forms.
    return QRegularExpression(QLatin1String(text),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& timestampedPattern() {
    // Any prefix must end in a character other than a letter or digit: clip-DJI_... matches,
    // XDJI_... does not.
    static const QRegularExpression re =
        compiled(R"(^(?:.*[^A-Za-z0-9])?DJI_(\d{14})_(\d{4})_([A-Za-z0-9]+)$)");
    return re;
}
const QRegularExpression& legacyPattern() {
    // Example: DJI_0042 gives index 42.
    static const QRegularExpression re = compiled(R"(^(?:.*[^A-Za-z0-9])?DJI_(\d{4})$)");
    return re;
}
const QRegularExpression& goProPattern() {
    // G, then X or H, then two chapter digits and four file-number digits: GX010123 gives chapter
    // 1 of file 123.
    static const QRegularExpression re = compiled(R"(^(?:.*[^A-Za-z0-9])?G[XH](\d{2})(\d{4})$)");
    return re;
}

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<qint64> toInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    // An empty text or a lone sign has no digits and gives nothing.
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulate downwards so that the most negative value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        // Refuses the digit when value * 10 - digit would fall below the minimum; the division
        // rounds toward zero, which is the exact bound here.
        if (value < (std::numeric_limits<qint64>::min() + (c - u'0')) / 10) {
            return std::nullopt;
        }
        value = value * 10 - (c - u'0');
    }
    if (!negative) {
        // The unsigned 9223372036854775808 reaches the minimum, which has no positive counterpart,
        // so it is refused; with a minus sign the same digits are accepted.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

QString lastPathComponent(const QString& path) {
    QStringView view(path);
    // Trailing slashes are dropped unless only one character is left: a/b/ gives b, and / stays /.
    while (view.size() > 1 && view.endsWith(QLatin1Char('/'))) {
        view.chop(1);
    }
    const qsizetype slash = view.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && view.size() > 1) {
        view = view.mid(slash + 1);
    }
    return view.toString();
}

// The text after the last "." when that dot neither starts nor ends the name.
qsizetype extensionDot(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: .hidden and name. give -1, and a.b.mp4 gives the dot before mp4.
    if (dot <= 0 || dot == name.size() - 1) {
        return -1;
    }
    return dot;
}

bool hasControlCharacter(const QString& name) {
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

} // namespace

MediaKind mediaKind(const QString& extension) {
    if (extension == QLatin1String("mp4") || extension == QLatin1String("mov")) {
        return MediaKind::video;
    }
    if (extension == QLatin1String("srt")) {
        return MediaKind::telemetry;
    }
    if (extension == QLatin1String("lrf")) {
        return MediaKind::proxy;
    }
    return MediaKind::other;
}

std::optional<DateComponents> dateComponents(const QString& timestamp) {
    // Counts code points, so a digit outside the basic plane counts as one character.
    const QList<uint> characters = timestamp.toUcs4();
    if (characters.size() != 14) {
        return std::nullopt;
    }
    for (const uint c : characters) {
        // isDigit passes decimal digits of any script; only toInteger, per component, tells ASCII
        // digits apart.
        if (!QChar::isDigit(char32_t(c))) {
            return std::nullopt;
        }
    }
    auto piece = [&](qsizetype from, qsizetype count) {
        const QString text = QString::fromUcs4(
            reinterpret_cast<const char32_t*>(characters.constData()) + from, count);
        return toInteger(text);
    };
    return DateComponents{piece(0, 4),  piece(4, 2),  piece(6, 2), piece(8, 2),
                          piece(10, 2), piece(12, 2), std::nullopt};
}

std::optional<Parsed> parse(const QString& nameOrPath) {
    const QString name = lastPathComponent(nameOrPath);
    // Real camera names never hold these; refusing them up front also keeps
    // "$" from matching before a trailing line break.
    if (name.size() > longestName || !name.isValidUtf16() || hasControlCharacter(name)) {
        return std::nullopt;
    }
    const qsizetype dot = extensionDot(name);
    // Without a usable dot the whole name is the stem and the extension is empty, which gives
    // MediaKind::other.
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();

    Parsed parsed;
    parsed.original = name;
    parsed.stem = stem;
    // Set before matching, so DJI_0042.txt still parses, with media kind other.
    parsed.mediaKind = mediaKind(extension);

    // The first pattern that matches decides the scheme.
    if (const auto match = timestampedPattern().match(stem); match.hasMatch()) {
        const auto index = toInteger(match.capturedView(2));
        if (!index) {
            return std::nullopt;
        }
        parsed.scheme = Scheme::timestamped;
        parsed.family = CameraFamily::dji;
        parsed.index = *index;
        // Upper-cased so that the case-insensitive match stores one spelling.
        parsed.variantSuffix = match.captured(3).toUpper();
        parsed.timestamp = dateComponents(match.captured(1));
        return parsed;
    }
    if (const auto match = legacyPattern().match(stem); match.hasMatch()) {
        const auto index = toInteger(match.capturedView(1));
        if (!index) {
            return std::nullopt;
        }
        parsed.scheme = Scheme::legacy;
        parsed.family = CameraFamily::dji;
        parsed.index = *index;
        return parsed;
    }
    if (const auto match = goProPattern().match(stem); match.hasMatch()) {
        const auto chapter = toInteger(match.capturedView(1));
        const auto number = toInteger(match.capturedView(2));
        // The captures are two and four digits, so only digits outside ASCII can fail here.
        if (!chapter || !number) {
            return std::nullopt;
        }
        parsed.scheme = Scheme::goProChaptered;
        parsed.family = CameraFamily::goPro;
        parsed.index = *chapter;
        parsed.recordingNumber = *number;
        return parsed;
    }
    return std::nullopt;
}

QString cameraFamilyText(CameraFamily family) {
    return family == CameraFamily::goPro ? QStringLiteral("goPro") : QStringLiteral("dji");
}

std::optional<CameraFamily> cameraFamilyFromText(const QString& text) {
    if (text == QLatin1String("dji")) {
        return CameraFamily::dji;
    }
    if (text == QLatin1String("goPro")) {
        return CameraFamily::goPro;
    }
    return std::nullopt;
}

CameraFamily cameraFamilyFromStoredText(const QString& text) {
    // Any text but exactly goPro, GoPro included, reads as dji.
    return text == QLatin1String("goPro") ? CameraFamily::goPro : CameraFamily::dji;
}

} // namespace DJIFilenameParser
