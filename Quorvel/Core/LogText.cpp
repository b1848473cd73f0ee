/*
 * Turns outside text into visible characters for one log line. Control characters, including C1
 * and the Unicode line and paragraph separators, become backslash escapes, and everything else
 * passes through. escapeControls works on the decoded code points of a QString. isValidUtf8 and
 * escapeBytes walk raw bytes with the same strict decoder, sequenceLength, and escapeBytes escapes
 * each byte it rejects.
 */
#include "Core/LogText.h"

#include <QList>

namespace LogText {

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

QString hex(uint value, int width) {
    // Uppercase hex padded with zeros to at least width digits, e.g. 0x1B at width 2 gives "1B"
    // and 0x85 at width 4 gives "0085".
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

void appendEscaped(QString& out, char32_t c) {
    switch (c) {
    case U'\n':
        out += QStringLiteral("\\n");
        return;
    case U'\r':
        out += QStringLiteral("\\r");
        return;
    case U'\t':
        out += QStringLiteral("\\t");
        return;
    default:
        break;
    }
    if (c <= 0x7F) {
        out += QStringLiteral("\\x") + hex(uint(c), 2);
    } else {
        out += QStringLiteral("\\u{") + hex(uint(c), 4) + QLatin1Char('}');
    }
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the byte
// there does not start one (overlong forms and surrogates included).
int sequenceLength(const QByteArray& bytes, qsizetype i, char32_t* decoded) {
    const auto at = [&](qsizetype k) {
        return uchar(bytes.at(k));
    };
    const uchar lead = at(i);
    int length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        *decoded = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const uchar next = at(i + k);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length, this is the smallest code point each length may carry, so E0 80 80
    // (decoding to 0) is rejected as overlong; ED A0 80 decodes to the surrogate D800 and F4 90 80
    // 80 to 0x110000, and both are rejected too.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    *decoded = c;
    return length;
}

} // namespace

QString escapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (isControl(c)) {
            appendEscaped(out, c);
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

bool isValidUtf8(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t c = 0;
        const int length = sequenceLength(bytes, i, &c);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

QString escapeBytes(const QByteArray& bytes) {
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t c = 0;
        const int length = sequenceLength(bytes, i, &c);
        if (length == 0) {
            // A rejected byte is escaped alone and decoding restarts at the next byte, so one
            // stray byte does not swallow the valid text after it.
            out += QStringLiteral("\\x") + hex(uchar(bytes.at(i)), 2);
            ++i;
            continue;
        }
        if (isControl(c)) {
            appendEscaped(out, c);
        } else {
            out += QString::fromUcs4(&c, 1);
        }
        i += length;
    }
    return out;
}

} // namespace LogText
