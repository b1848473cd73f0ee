#pragma once

// The recordings list's right-hand columns, shared by the header and the rows
// so they line up: widths, gap and trailing inset in pixels, right-aligned.
namespace RecordingsColumns {

constexpr int filesWidth = 60;
constexpr int durationWidth = 80;
constexpr int sizeWidth = 64;
constexpr int spacing = 18;
constexpr int trailingInset = 16;
// Where the Name column starts: 84 plus the thumbnail's 16:9 width at 38 high.
constexpr double nameStart = 84.0 + 38.0 * 16.0 / 9.0;

} // namespace RecordingsColumns
