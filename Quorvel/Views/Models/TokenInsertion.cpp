/*
 * Replaces a clamped range of the text with the token and puts the caret just after the token.
 */
#include "Views/Models/TokenInsertion.h"

#include <algorithm>

TokenInsertion TokenInsertion::apply(const QString& text, const QString& token,
                                     std::optional<Range> range) {
    const Range r = range.value_or(Range{text.size(), 0});
    const qsizetype start = std::clamp<qsizetype>(r.start, 0, text.size());
    // Length is clamped after start, so start 10 and length 5 in a 12-unit text replace only 2
    // units.
    const qsizetype length = std::clamp<qsizetype>(r.length, 0, text.size() - start);
    QString result = text;
    result.replace(start, length, token);
    return {result, start + token.size()};
}
