#pragma once

#include <QString>

// A byte count in decimal units, the way file sizes are shown to the user:
// "Zero KB", "1 byte", "999 bytes", "12 KB", "1.5 MB", "11 GB", "1.23 TB".
QString byteCountText(qint64 bytes);
