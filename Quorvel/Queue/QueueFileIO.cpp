/*
 * Reads, atomically replaces and exclusively copies the queue file with POSIX calls, turning each
 * failure into a `QueueFileError` that carries the system's error text and the file name.
 * `writeAtomically` writes a hidden temporary file beside the target, syncs it and renames it over
 * the target, so a reader sees either the old file or the new one. `copyExclusively` refuses to
 * overwrite an existing destination.
 */
#include "Queue/QueueFileIO.h"

#include "Core/DataFile.h"
#include "Core/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QueueFileIO {

namespace {

// Only the file name is put in the message, not the full path.
QString describe(const char* what, const QString& path, int error) {
    return QStringLiteral("%1 \"%2\": %3")
        .arg(QLatin1String(what), QFileInfo(path).fileName(),
             QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

Result<QByteArray, QueueFileError> readAll(const QString& path) {
    auto read = readDataFile(path);
    if (!read.ok()) {
        return QueueFileError{read.error().kind == DataFileError::Kind::missing
                                  ? QueueFileError::Kind::missing
                                  : QueueFileError::Kind::readFailed,
                              read.error().detail};
    }
    return std::move(read).value();
}

Result<Done, QueueFileError> writeAtomically(const QByteArray& bytes, const QString& path) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QByteArray temp = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX")));
    // `mkostemp` replaces the X characters in place, so `temp` then holds the real name used by
    // the later unlink and rename.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        return QueueFileError{QueueFileError::Kind::writeFailed,
                              describe("Could not save", path, errno)};
    }
    // Closes and deletes the temporary file, so a failed save leaves no stray file beside the
    // queue.
    auto fail = [&](int error) -> Result<Done, QueueFileError> {
        ::close(fd);
        ::unlink(temp.constData());
        return QueueFileError{QueueFileError::Kind::writeFailed,
                              describe("Could not save", path, error)};
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        return fail(errno);
    }
    if (const int error = PosixFile::writeAll(fd, bytes.constData(), bytes.size())) {
        return fail(error);
    }
    // Synced before the rename, so the file that takes the queue's name already has its contents
    // on disk.
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    // The descriptor is released even when close fails, so only the unlink remains to be done.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return QueueFileError{QueueFileError::Kind::writeFailed,
                              describe("Could not save", path, error)};
    }
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return QueueFileError{QueueFileError::Kind::writeFailed,
                              describe("Could not save", path, error)};
    }
    // Makes the rename itself durable; its outcome is not checked, because the file has already
    // been replaced.
    PosixFile::syncDirectory(folder);
    return Done{};
}

// The whole source is read into memory, and a read failure is reported as a failed copy.
Result<Done, QueueFileError> copyExclusively(const QString& from, const QString& to) {
    auto source = readAll(from);
    if (!source.ok()) {
        return QueueFileError{QueueFileError::Kind::copyFailed, source.error().detail};
    }
    const QByteArray target = QFile::encodeName(to);
    // `O_EXCL` fails when `to` already exists, so an earlier copy is never overwritten.
    const int fd =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return QueueFileError{QueueFileError::Kind::copyFailed,
                              describe("Could not copy to", to, errno)};
    }
    const QByteArray& bytes = source.value();
    int error = PosixFile::writeAll(fd, bytes.constData(), bytes.size());
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // A partial copy is deleted rather than left looking like a complete one.
    if (error != 0) {
        ::close(fd);
        ::unlink(target.constData());
        return QueueFileError{QueueFileError::Kind::copyFailed,
                              describe("Could not copy to", to, error)};
    }
    ::close(fd);
    PosixFile::syncDirectory(QFileInfo(to).absolutePath());
    return Done{};
}

} // namespace QueueFileIO
