#pragma once

#include <QString>

// Help topic markdown (GitHub flavour: tables, strikethrough, autolinks, task
// lists, tag filter; no footnotes) to HTML. Always the safe rendering: raw
// HTML is left out and link or image targets with a dangerous scheme
// (javascript:, file:, ...) become empty.
namespace MarkdownRenderer {
QString toHtml(const QString& markdown);
} // namespace MarkdownRenderer
