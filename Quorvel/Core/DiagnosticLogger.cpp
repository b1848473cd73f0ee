#include "Core/DiagnosticLogger.h"

#include "Core/PosixFile.h"
#include "Platform/AppStorage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::optional<QString> nonEmptyText(const QVariant& value) {
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Appends all bytes at the end of the file, creating it owner-only when it is
// missing. O_APPEND makes every write land after what is there, so earlier
// lines can never be overwritten.
void appendToFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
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
    const QString line = QLatin1Char('[') +
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
                         QStringLiteral("] ") + message + QLatin1Char('\n');
    appendToFile(*m_logFilePath, line.toUtf8());
}

void DiagnosticLogger::rotateIfNeeded() {
    const QFileInfo info(*m_logFilePath);
    if (!info.exists() || info.size() < rotationSize) {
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
    QFile file(*m_logFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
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
