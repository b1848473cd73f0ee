#pragma once

#include "Core/DJIClip.h"

#include <QList>

// Byte counts of a job's sources. Sums saturate at the 64-bit limits instead
// of wrapping round: only a hand-edited file can get there, and a wrapped sum
// would turn "too big" into "negative".
qint64 saturatingAdd(qint64 a, qint64 b);
// The pieces' current file sizes; a piece whose size cannot be read counts 0.
qint64 totalFileSize(const QList<DJIClip>& clips);
