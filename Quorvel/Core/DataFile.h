#pragma once

#include "Core/Result.h"

#include <QByteArray>
#include <QString>

// Why a stored file of the data folder could not be read; the detail names the
// file and says what was found there.
struct DataFileError {
    enum class Kind { missing, unreadable };
    Kind kind = Kind::unreadable;
    QString detail;

    QString message() const { return detail; }
    bool operator==(const DataFileError&) const = default;
};

// Anything larger than this is not one of our files.
inline constexpr qint64 maxDataFileBytes = 256LL * 1024 * 1024;

// The whole content of one file the application keeps in its data folder. The
// file is opened without following a final symbolic link and without blocking
// (a named pipe cannot hang start-up), and must be a regular file of at most
// maxBytes: a link, a pipe, a device, a folder or an oversized file is refused
// with a reason instead of being read.
Result<QByteArray, DataFileError> readDataFile(const QString& path,
                                               qint64 maxBytes = maxDataFileBytes);
