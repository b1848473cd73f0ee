#include "Media/OutputPublication.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace OutputPublication {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

int exclusiveRename(const char* from, const char* to) {
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

// fsync of one path, opened without following a final symbolic link.
int syncPath(const char* path, int extraFlags) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | extraFlags);
    if (fd < 0) {
        return -1;
    }
    const int result = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

} // namespace

QString Conflict::message() const {
    return QStringLiteral("Output already exists: %1. Nothing was replaced. Retry to use an "
                          "available output name.")
        .arg(QFileInfo(url).fileName());
}

Result<QString, PosixError> makeStagingDirectory(const QString& folder) {
    const QString name =
        QStringLiteral(".quorvel-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = QDir(folder).filePath(name);
    if (::mkdir(nativePath(path).constData(), 0700) != 0) {
        return PosixError::fromErrno(errno);
    }
    return path;
}

void removeItem(const QString& path) {
    const QByteArray native = nativePath(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        // QDir does not descend into symbolic links; it removes them as entries.
        QDir(path).removeRecursively();
    } else {
        ::unlink(native.constData());
    }
}

Result<Done, Failure> ensureNoConflict(const QString& destination) {
    struct stat info {};
    if (::lstat(nativePath(destination).constData(), &info) == 0) {
        return Failure{Conflict{destination}};
    }
    if (errno == ENOENT) {
        return Done{};
    }
    return Failure{PosixError::fromErrno(errno)};
}

Result<Done, Failure> publish(const QString& staged, const QString& destination) {
    const QByteArray from = nativePath(staged);
    const QByteArray to = nativePath(destination);

    // The data must be on disk before the name points at it.
    if (syncPath(from.constData(), 0) != 0 && errno != EINVAL) {
        return Failure{PosixError::fromErrno(errno)};
    }

    if (exclusiveRename(from.constData(), to.constData()) != 0) {
        const int renameError = errno;
        if (renameError == EEXIST) {
            return Failure{Conflict{destination}};
        }
        if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP) {
            return Failure{PosixError::fromErrno(renameError)};
        }
        // The file system cannot rename exclusively; a hard link is just as
        // exclusive (it fails when the name exists), and the staged name goes after.
        if (::link(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST) {
                return Failure{Conflict{destination}};
            }
            return Failure{PosixError::fromErrno(errno)};
        }
        // A staged name left behind lives in the staging folder, which the caller removes.
        ::unlink(from.constData());
    }

    // The file is in place from here on: a folder that cannot be flushed must not
    // turn a published output into a failure the caller would clean up after.
    syncPath(nativePath(QFileInfo(destination).absolutePath()).constData(), O_DIRECTORY);
    return Done{};
}

} // namespace OutputPublication
