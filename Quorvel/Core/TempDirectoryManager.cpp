/*
 * Chooses the staging folder from one stored setting, which is validated once at construction and
 * rechecked on every call of effectiveTempDirectory.
 */
#include "Core/TempDirectoryManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <unistd.h>

TempDirectoryManager& TempDirectoryManager::shared() {
    // Allocated once and never deleted; C++ makes the first initialisation of this local static
    // thread-safe.
    static TempDirectoryManager* instance = new TempDirectoryManager();
    return *instance;
}

TempDirectoryManager::TempDirectoryManager(QObject* parent) : QObject(parent) {
    QSettings settings(QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
    const QString key = QString::fromLatin1(settingsKey);
    const QVariant stored = settings.value(key);
    if (!stored.isValid()) {
        return;
    }
    const QString path = stored.toString();
    if (isUsableDirectory(path)) {
        // Fixed now, so a later change of working directory cannot move it.
        m_customTempDirectory = QFileInfo(path).absoluteFilePath();
        return;
    }
    // An unusable stored path is removed from the settings and leaves the custom folder empty, so
    // the system folder is used.
    settings.remove(key);
}

QString TempDirectoryManager::effectiveTempDirectory() const {
    if (m_customTempDirectory && isUsableDirectory(*m_customTempDirectory)) {
        return *m_customTempDirectory;
    }
    return QDir::tempPath();
}

bool TempDirectoryManager::isUsableDirectory(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return false;
    }
    // Creating a file in a folder takes both write and search permission.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}
