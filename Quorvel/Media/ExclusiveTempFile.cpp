/*
 * Creates a temporary file under a random name with an exclusive, no-follow open and writes the
 * given bytes. It returns a move-only owner that deletes the file through
 * OutputPublication::removeItem when destroyed, reassigned or removed. A moved-from owner holds an
 * empty path and deletes nothing.
 */
#include "Media/ExclusiveTempFile.h"

#include "Core/PosixFile.h"
#include "Media/OutputPublication.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

Result<ExclusiveTempFile, PosixError> ExclusiveTempFile::create(const QString& prefix,
                                                                const QString& suffix,
                                                                const QByteArray& contents,
                                                                const QString& folder) {
    // A fresh UUID cannot collide by chance; a name that exists anyway was
    // planted, so a few fresh tries and then the error.
    int lastError = EEXIST;
    // Only EEXIST retries, up to four attempts; any other open error stops at once and is
    // returned.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString path = QDir(folder).filePath(
            prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            lastError = errno;
            if (lastError == EEXIST) {
                continue;
            }
            break;
        }
        // The owner exists before the write, so a failed write or close removes the partial file
        // as the owner goes out of scope.
        ExclusiveTempFile file(path);
        const int writeError = PosixFile::writeAll(fd, contents.constData(), contents.size());
        const int closeResult = ::close(fd);
        // errno is captured right after close, before another call can change it.
        const int closeError = closeResult != 0 ? errno : 0;
        if (writeError != 0 || closeError != 0) {
            return PosixError::fromErrno(writeError != 0 ? writeError : closeError);
        }
        return file;
    }
    return PosixError::fromErrno(lastError);
}

ExclusiveTempFile::ExclusiveTempFile(ExclusiveTempFile&& other) noexcept
    : m_path(std::exchange(other.m_path, QString())) {}

ExclusiveTempFile& ExclusiveTempFile::operator=(ExclusiveTempFile&& other) noexcept {
    if (this != &other) {
        // This owner's current file is removed before it takes the other's path; self-assignment
        // is skipped so the file is not deleted out from under itself.
        remove();
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

ExclusiveTempFile::~ExclusiveTempFile() {
    remove();
}

void ExclusiveTempFile::remove() {
    if (!m_path.isEmpty()) {
        OutputPublication::removeItem(m_path);
        m_path.clear();
    }
}
