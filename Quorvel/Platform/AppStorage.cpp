#include "Platform/AppStorage.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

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

QString filePath(const QString& name) { return QDir(directory()).filePath(name); }

bool ensureDirectory() {
    const QString dir = directory();
    if (QDir(dir).exists()) {
        return true;
    }
    if (!QDir().mkpath(dir)) {
        return false;
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void setDirectoryOverride(const QString& path) {
    QMutexLocker locker(&overrideMutex());
    overridePath() = path;
}

} // namespace AppStorage
