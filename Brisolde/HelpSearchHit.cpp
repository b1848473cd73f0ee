/*
 * Builds one search result for a topic: the title with the query's matches marked, and an excerpt
 * around the first match in the markdown. Matching is a case-insensitive substring search for the
 * trimmed query, and ranges are UTF-16 positions. makeSnippet counts its context in grapheme
 * clusters through a list of boundaries, so the excerpt never splits a cluster.
 */
#include "Brisolde/HelpSearchHit.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype kSnippetContext = 72;

// The UTF-16 positions at which grapheme clusters start, plus the text's end.
QList<qsizetype> clusterBoundaries(const QString& text) {
    // Example: "e" + combining accent + "x" is 3 UTF-16 units in 2 clusters, giving {0, 2, 3}.
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) {
        boundaries.append(finder.position());
    }
    if (boundaries.last() != text.size()) {
        boundaries.append(text.size());
    }
    return boundaries;
}

// The number of clusters that start before a UTF-16 position.
qsizetype clustersBefore(const QList<qsizetype>& boundaries, qsizetype position) {
    // The end entry is left out of the search. With {0, 2, 3}: position 1 gives 1, because the
    // cluster holding it counts, and position 3 gives 2.
    const auto end = std::lower_bound(boundaries.begin(), boundaries.end() - 1, position);
    return end - boundaries.begin();
}

} // namespace

const QString HelpSearchHit::snippetMarkers = QStringLiteral("#>-*| ");

HelpSearchHit::HelpSearchHit(HelpTopic topicValue, const QString& query)
    : topic(std::move(topicValue)), highlightedTitle(highlighted(topic.title, query)) {
    // The marks are computed on the final excerpt text. The snippet stays absent when the query is
    // blank or not in the markdown.
    if (const auto text = makeSnippet(topic.markdown, query)) {
        snippet = highlighted(*text, query);
    }
}

QString HelpSearchHit::trimmedQuery(const QString& query) {
    return query.trimmed();
}

QList<HelpTextRange> HelpSearchHit::matchRanges(const QString& query, const QString& text) {
    QList<HelpTextRange> ranges;
    if (query.isEmpty() || text.isEmpty()) {
        return ranges;
    }
    qsizetype from = 0;
    // Searching resumes after each match, so "aa" in "aaa" gives one range at 0. The empty-query
    // guard above keeps this loop from never advancing.
    while (from < text.size()) {
        const qsizetype found = text.indexOf(query, from, Qt::CaseInsensitive);
        if (found < 0) {
            break;
        }
        ranges.append({found, query.size()});
        from = found + query.size();
    }
    return ranges;
}

HelpHighlightedText HelpSearchHit::highlighted(const QString& text, const QString& query) {
    return {text, matchRanges(trimmedQuery(query), text)};
}

std::optional<QString> HelpSearchHit::makeSnippet(const QString& markdown, const QString& query) {
    const QString trimmed = trimmedQuery(query);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype found = markdown.indexOf(trimmed, 0, Qt::CaseInsensitive);
    if (found < 0) {
        return std::nullopt;
    }
    const QList<qsizetype> boundaries = clusterBoundaries(markdown);
    const qsizetype clusters = boundaries.size() - 1;
    const qsizetype lo = clustersBefore(boundaries, found);
    // hi counts through the cluster that holds the match's last unit.
    const qsizetype hi = clustersBefore(boundaries, found + trimmed.size());
    // start may fall below 0 and end may pass the cluster count. They are clamped for indexing,
    // but their raw values decide the ellipses: a match at cluster 10 gives start −62, so the
    // excerpt begins at 0 with no leading "…".
    const qsizetype start = lo - kSnippetContext;
    const qsizetype end = hi + kSnippetContext;
    const qsizetype from = boundaries.at(std::max<qsizetype>(start, 0));
    const qsizetype to = boundaries.at(std::min(end, clusters));

    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString excerpt = markdown.mid(from, to - from);
    excerpt.replace(whiteSpace, QStringLiteral(" "));
    // Example: "## Setup" becomes "Setup". The ellipsis is added after stripping, so it is never
    // stripped.
    excerpt = strippingLeadingMarkers(excerpt.trimmed());
    if (start > 0) {
        excerpt.prepend(QChar(0x2026));
    }
    if (end < clusters) {
        excerpt.append(QChar(0x2026));
    }
    return excerpt;
}

QString HelpSearchHit::strippingLeadingMarkers(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && snippetMarkers.contains(text.at(first))) {
        ++first;
    }
    return text.mid(first);
}
