/*
 * Thin POSIX wrappers that report failure as an errno value instead of a flag, with 0 meaning
 * success.
 */
#include "Core/PosixFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace PosixFile {

int writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO; // no progress: never spin on a device that takes nothing
        }
        data += written;
        size -= written;
    }
    return 0;
}

int syncDirectory(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return errno;
    }
    // errno is captured before close, so a failure in close cannot replace it.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace PosixFile
