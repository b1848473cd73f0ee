#pragma once

#include <QString>
#include <QtGlobal>

// The few raw file operations that stored state, temporary files and outputs
// share, where Qt's classes cannot give the exact flags or durability needed.
namespace PosixFile {

// Writes every byte, resuming after interruptions and short writes.
// Returns 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, qint64 size);
// Flushes a folder so that a rename or a new entry in it survives a power cut.
// Returns 0, or the errno of the call that failed.
int syncDirectory(const QString& folder);

} // namespace PosixFile
