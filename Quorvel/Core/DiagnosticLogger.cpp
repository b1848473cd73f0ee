#include "Core/DiagnosticLogger.h"

#include "Core/DataFile.h"
#include "Core/LogText.h"
#include "Core/PosixFile.h"
#include "Platform/AppStorage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<QString> nonEmptyText(const QVariant& value) {
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool isRegularFile(const QByteArray& native) {
    struct stat status {};
    return ::lstat(native.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Renames whatever stands at the log's name to a fresh name beside it. It is
// never deleted: a planted link or pipe may be someone's, and its target is
// never touched. Returns the new name, or nothing when the rename failed.
std::optional<QString> moveAside(const QString& path) {
    const QString aside = path + QStringLiteral(".moved-") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) !=
        0) {
        return std::nullopt;
    }
    return aside;
}

// Opens the log for appending, creating it owner-only when it is missing. A
// final symbolic link is never followed and a pipe never blocks: anything but
// a regular file at the name is moved aside and a new log begun, as after a
// rotation. Returns the descriptor (or -1) and the name something was moved to.
std::pair<int, std::optional<QString>> openForAppend(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    std::optional<QString> movedTo;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd =
            ::open(native.constData(),
                   O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd >= 0) {
            struct stat status {};
            if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
                return {fd, movedTo};
            }
            ::close(fd);
        } else if (errno == ENOENT || isRegularFile(native)) {
            return {-1, movedTo}; // a real log that cannot be opened stays as it is
        }
        if (attempt == 0) {
            movedTo = moveAside(path);
            if (!movedTo) {
                break;
            }
        }
    }
    return {-1, movedTo};
}

// Appends all bytes at the end of the file. O_APPEND makes every write land
// after what is there, so earlier lines can never be overwritten.
void appendToFile(const QString& path, const QByteArray& bytes) {
    const auto [fd, movedTo] = openForAppend(path);
    if (fd < 0) {
        return;
    }
    if (movedTo) {
        const QByteArray note =
            (QStringLiteral("[") + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
             QStringLiteral("] Moved aside what stood at the log's name (not a regular file): ") +
             LogText::escapeControls(QFileInfo(*movedTo).fileName()) + QLatin1Char('\n'))
                .toUtf8();
        PosixFile::writeAll(fd, note.constData(), note.size());
    }
    PosixFile::writeAll(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

} // namespace

DiagnosticLogger& DiagnosticLogger::shared() {
    static DiagnosticLogger* instance = new DiagnosticLogger();
    return *instance;
}

DiagnosticLogger::DiagnosticLogger(const std::optional<QString>& logFilePath) {
    if (logFilePath) {
        m_logFilePath = *logFilePath;
    } else {
        // Without a home there is no data folder, and a relative one would
        // depend on the working directory: logging stays off then.
        const QString folder = AppStorage::directory();
        if (QDir::isAbsolutePath(folder)) {
            AppStorage::ensureDirectory();
            m_logFilePath = AppStorage::filePath(QStringLiteral("diagnostic.log"));
        }
    }
    const QString rule(8, QChar(0x2500));
    log(rule + QStringLiteral(" session started ") + QChar(0x00B7) + QStringLiteral(" Quorvel ") +
        appVersionString() + QLatin1Char(' ') + rule);
}

void DiagnosticLogger::log(const QString& message) {
    QMutexLocker locker(&m_mutex);
    if (!m_logFilePath) {
        return;
    }
    rotateIfNeeded();
    const QString line =
        QLatin1Char('[') + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
        QStringLiteral("] ") + LogText::escapeControls(message) + QLatin1Char('\n');
    appendToFile(*m_logFilePath, line.toUtf8());
}

void DiagnosticLogger::rotateIfNeeded() {
    // Only a regular file is rotated; anything else at the name is moved aside
    // when the line is written.
    struct stat status {};
    if (::lstat(QFile::encodeName(*m_logFilePath).constData(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size < rotationSize) {
        return;
    }
    const QString older = *m_logFilePath + QStringLiteral(".1");
    QFile::remove(older);
    std::rename(QFile::encodeName(*m_logFilePath).constData(),
                QFile::encodeName(older).constData());
}

std::optional<QString> DiagnosticLogger::recentLines(qint64 count) const {
    QMutexLocker locker(&m_mutex);
    if (count < 1 || !m_logFilePath) {
        return std::nullopt;
    }
    const auto read = readDataFile(*m_logFilePath);
    if (!read.ok()) {
        return std::nullopt;
    }
    const QByteArray& bytes = read.value();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype first = count >= lines.size() ? 0 : lines.size() - qsizetype(count);
    return lines.mid(first).join(QLatin1Char('\n'));
}

QString DiagnosticLogger::appVersionString() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return appVersionString(std::nullopt, std::nullopt);
    }
    return appVersionString(nonEmptyText(QCoreApplication::applicationVersion()),
                            nonEmptyText(app->property(buildVersionProperty)));
}

QString DiagnosticLogger::appVersionString(const std::optional<QString>& version,
                                           const std::optional<QString>& build) {
    return version.value_or(QStringLiteral("?")) + QStringLiteral(" (") +
           build.value_or(QStringLiteral("?")) + QLatin1Char(')');
}
