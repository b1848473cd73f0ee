#pragma once

#include <QString>

// Lengths the user sees: extended grapheme clusters, so an emoji built of
// several code points, or a letter with combining marks, counts once.
namespace GraphemeText {

qsizetype count(const QString& text);
// The first / last `n` clusters (all of the text when it has fewer; none for n <= 0).
QString first(const QString& text, qsizetype n);
QString last(const QString& text, qsizetype n);
// White space and line breaks removed at both ends: Unicode category Z,
// U+0009 to U+000D and U+0085.
QString trimmed(const QString& text);

} // namespace GraphemeText
