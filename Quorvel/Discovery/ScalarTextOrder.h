#pragma once

#include <QString>

// The order of file names that the camera folders are shown and chained in:
// texts compare by their Unicode scalar values after canonical composition, so
// ASCII names compare byte by byte and a name typed with a combining accent
// sorts like its precomposed twin. Case-sensitive.
namespace ScalarTextOrder {

bool precedes(const QString& a, const QString& b);

} // namespace ScalarTextOrder
