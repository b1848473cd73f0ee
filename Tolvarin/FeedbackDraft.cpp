/*
 * Checks a report draft against its rules and builds the text that is posted for it.
 * validationError tests the rules in a fixed order and stops at the first one broken, so the form
 * only ever has one message to show. Lengths are counted with GraphemeText, so a character built
 * from several code points counts once. submissionBody limits the description to maxBodyLength
 * and, when a log is attached, adds the newest part of the log that still fits. The two static
 * helpers are used on their own: a loose email shape test, and a rewrite of the home path in log
 * text to "~".
 */
#include "FeedbackDraft.h"

#include "GraphemeText.h"

#include <QRegularExpression>

namespace {

// Joins the opening, the limit and ")." into one message, e.g. "Title is too long (max " and 120
// give "Title is too long (max 120).".
QString tooLong(const char* opening, qsizetype limit) {
    return QString::fromUtf8(opening) + QString::number(limit) + QStringLiteral(").");
}

const QString logHeading = QStringLiteral("\n\n--- diagnostic log ---\n");
const QString trimMarker = QStringLiteral("\u2026(earlier log trimmed)\n");

} // namespace

// Title and body are measured after trimming, so a body of only spaces counts as empty. The
// reporter is counted as typed. The email is checked only when it is not empty. Consent is checked
// last, which lets onlyConsentMissing find a draft whose only fault is the unticked box.
std::optional<QString> FeedbackDraft::validationError() const {
    const QString title = GraphemeText::trimmed(this->title);
    const QString body = GraphemeText::trimmed(this->body);
    if (title.isEmpty()) {
        return QStringLiteral("Add a short title.");
    }
    if (GraphemeText::count(title) > maxTitleLength) {
        return tooLong("Title is too long (max ", maxTitleLength);
    }
    if (body.isEmpty()) {
        return QStringLiteral("Describe what happened.");
    }
    if (GraphemeText::count(body) > maxBodyLength) {
        return tooLong("Description is too long (max ", maxBodyLength);
    }
    if (GraphemeText::count(reporter) > maxReporterLength) {
        return tooLong("Name is too long (max ", maxReporterLength);
    }
    if (!email.isEmpty() && !looksLikeEmail(email)) {
        return QStringLiteral("That email looks off.");
    }
    if (!consent) {
        return QStringLiteral("Please tick the box so it can be listed publicly.");
    }
    return std::nullopt;
}

QString FeedbackDraft::submissionBody() const {
    // A description that is too long only through the white space around it
    // is valid; sending it trimmed keeps the report within the server's limit.
    QString text = body;
    // This branch runs only when the untrimmed text is over the limit. For a valid draft the
    // trimmed text fits, so first() keeps all of it.
    if (GraphemeText::count(text) > maxBodyLength) {
        text = GraphemeText::first(GraphemeText::trimmed(text), maxBodyLength);
    }
    if (!attachLog || !attachedLog.has_value() || attachedLog->isEmpty()) {
        return text;
    }
    const QString& log = *attachedLog;
    const QString headed = text + logHeading;
    // The room left for the log after the description and the heading. It is zero or negative when
    // the description already fills maxBodyLength.
    const qsizetype budget = maxBodyLength - GraphemeText::count(headed);
    const qsizetype logLength = GraphemeText::count(log);
    if (budget > 0 && logLength <= budget) {
        return headed + log;
    }
    const qsizetype markerLength = GraphemeText::count(trimMarker);
    // When the log does not fit whole, the marker and the newest graphemes of the log share the
    // budget. For example, with a budget of 100 and a marker of m graphemes, the last 100 − m
    // graphemes of the log are kept.
    if (budget < markerLength) {
        // No room for the heading and the marker: the description alone,
        // rather than a heading without a log past the limit.
        return text;
    }
    return headed + trimMarker + GraphemeText::last(log, budget - markerLength);
}

bool FeedbackDraft::looksLikeEmail(const QString& text) {
    // indexOf returns -1 when there is no "@", so one test rejects both a missing "@" and a
    // leading one.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0) {
        return false;
    }
    const QString domain = text.mid(at + 1);
    if (!domain.contains(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.'))) {
        return false;
    }
    return !text.contains(QLatin1Char(' '));
}

QString FeedbackDraft::homeShownAsTilde(const QString& text, const QString& homePath) {
    QString home = homePath;
    // Trailing slashes are removed so "/home/al/" matches like "/home/al". The loop stops at one
    // character so "/" stays "/".
    while (home.size() > 1 && home.endsWith(QLatin1Char('/'))) {
        home.chop(1);
    }
    // With an empty or root home, every path in the text would match, so the text is returned
    // unchanged.
    if (home.isEmpty() || home == QLatin1String("/")) {
        return text;
    }
    // "/home/al" must not turn "/home/alice" into "~ice".
    static const QString tail = QStringLiteral("(?![\\w.-])");
    // escape() makes the path's characters match literally. With Unicode properties, \w in the
    // lookahead also covers non-ASCII letters, so "/home/alé" is left alone. For home "/home/al",
    // "/home/al/x.log" becomes "~/x.log".
    const QRegularExpression pattern(QRegularExpression::escape(home) + tail,
                                     QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    out.replace(pattern, QStringLiteral("~"));
    return out;
}
