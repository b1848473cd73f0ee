#pragma once

#include "Brisolde/HelpContent.h"

#include <QList>
#include <QString>

#include <optional>

// A run of UTF-16 positions in a text: one occurrence of the query.
struct HelpTextRange {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const HelpTextRange&) const = default;
};

// A text with the occurrences of the query marked; the views draw the marks
// (bold on the accent colour), so the text itself carries no markup.
struct HelpHighlightedText {
    QString text;
    QList<HelpTextRange> highlights;

    bool operator==(const HelpHighlightedText&) const = default;
};

// One search result: the matching topic, its marked title and, when the
// markdown holds the query, a marked excerpt around its first occurrence.
struct HelpSearchHit {
    HelpTopic topic;
    HelpHighlightedText highlightedTitle;
    std::optional<HelpHighlightedText> snippet;

    HelpSearchHit(HelpTopic topic, const QString& query);

    // The query with white space and line breaks removed from both ends.
    static QString trimmedQuery(const QString& query);
    // Case-insensitive occurrences in text order, never overlapping.
    static QList<HelpTextRange> matchRanges(const QString& query, const QString& text);
    static HelpHighlightedText highlighted(const QString& text, const QString& query);
    // About 72 characters (grapheme clusters) of markdown on each side of the
    // first occurrence, white space collapsed, leading markers removed, with
    // "…" where text was cut off.
    static std::optional<QString> makeSnippet(const QString& markdown, const QString& query);
    static QString strippingLeadingMarkers(const QString& text);
    static const QString snippetMarkers;

    bool operator==(const HelpSearchHit&) const = default;
};
