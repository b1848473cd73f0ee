#pragma once

#include "Core/Result.h"

#include <QByteArray>
#include <QString>

// A failed read, write or copy of one of the queue's own files; the detail is
// the system's description of the failed call.
struct QueueFileError {
    enum class Kind { missing, readFailed, writeFailed, copyFailed };
    Kind kind = Kind::readFailed;
    QString detail;

    QString message() const { return detail; }
    bool operator==(const QueueFileError&) const = default;
};

// Whole-file reads and writes of the queue's stored state.
namespace QueueFileIO {

// The whole file, read as every stored file is (readDataFile): kind missing
// when nothing is there, readFailed for a link, a pipe, a folder, an oversized
// file or a failed read.
Result<QByteArray, QueueFileError> readAll(const QString& path);
// Writes the bytes into a new owner-only file beside the target, flushes it
// to disk and renames it over the target, so a crash or a full disk leaves
// the previous content intact.
Result<Done, QueueFileError> writeAtomically(const QByteArray& bytes, const QString& path);
// Copies a file to a new owner-only file; never replaces anything at the
// destination and leaves the source untouched. Only what readAll() reads can
// be copied: a link or a pipe is left alone, never followed.
Result<Done, QueueFileError> copyExclusively(const QString& from, const QString& to);

} // namespace QueueFileIO
