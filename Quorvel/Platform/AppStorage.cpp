#include "Platform/AppStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace AppStorage {

namespace {

QMutex& overrideMutex() {
    static QMutex mutex;
    return mutex;
}

QString& overridePath() {
    static QString path;
    return path;
}

} // namespace

QString directory() {
    {
        QMutexLocker locker(&overrideMutex());
        if (!overridePath().isEmpty()) {
            return overridePath();
        }
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Quorvel"));
}

QString filePath(const QString& name) {
    return QDir(directory()).filePath(name);
}

bool ensureDirectory() {
    const QString dir = directory();
    if (QDir(dir).exists()) {
        return true;
    }
    // Made owner-only from the start: the log and the queue name the user's
    // folders, and nobody else may plant entries in it.
    if (!QDir().mkpath(QFileInfo(dir).absolutePath())) {
        return false;
    }
    return ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0 || errno == EEXIST;
}

void setDirectoryOverride(const QString& path) {
    QMutexLocker locker(&overrideMutex());
    overridePath() = path;
}

} // namespace AppStorage
