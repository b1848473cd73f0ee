/*
 * Reads one data-folder file whole with POSIX calls. open refuses a final symbolic link and does
 * not wait on a pipe. fstat on the open descriptor then checks the kind and size of the very file
 * that will be read, and a read loop gathers the bytes while holding the size limit. Only ENOENT
 * is reported as missing; every other failure is unreadable with a reason, and the descriptor is
 * closed on every return once open succeeds.
 */
#include "Core/DataFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString describeKind(mode_t mode) {
    if (S_ISLNK(mode)) {
        return QStringLiteral("it is a symbolic link, which is never followed");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("it is a folder, not a regular file");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("it is a named pipe, not a regular file");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("it is a socket, not a regular file");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("it is a device, not a regular file");
    }
    return QStringLiteral("it is not a regular file");
}

DataFileError unreadable(const QString& path, const QString& reason) {
    return DataFileError{
        DataFileError::Kind::unreadable,
        QStringLiteral("Could not read \"%1\": %2").arg(QFileInfo(path).fileName(), reason)};
}

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
}

} // namespace

Result<QByteArray, DataFileError> readDataFile(const QString& path, qint64 maxBytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // ENOENT also covers a missing folder along the path.
        if (error == ENOENT) {
            return DataFileError{
                DataFileError::Kind::missing,
                QStringLiteral("Could not read \"%1\": %2")
                    .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(error)))};
        }
        struct stat link {};
        // O_NOFOLLOW on a final link fails with ELOOP; lstat then describes what sits there, and
        // if lstat fails the plain error text is used.
        if (error == ELOOP && ::lstat(native.constData(), &link) == 0) {
            return unreadable(path, describeKind(link.st_mode));
        }
        return unreadable(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat status {};
    // Examines the open descriptor, not the path, so what is checked is what is read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &status) != 0) {
        return unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(status.st_mode)) {
        return unreadable(path, describeKind(status.st_mode));
    }
    // Example: with the default limit, a file of 256 MiB plus one byte is refused before any read.
    if (status.st_size > maxBytes) {
        return unreadable(path, tooLarge(maxBytes));
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // An interrupted read is retried instead of reported.
            if (errno == EINTR) {
                continue;
            }
            return unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0) {
            return bytes;
        }
        // The file may grow while it is read: the limit holds for what is read.
        if (bytes.size() + n > maxBytes) {
            return unreadable(path, tooLarge(maxBytes));
        }
        bytes.append(buffer, n);
    }
}
