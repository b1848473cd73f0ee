/*
 * Locates ffmpeg and ffprobe by building candidate paths from the application folder and from
 * fixed system folders, then testing each on disk. A process-wide folder override, guarded by a
 * mutex, can be set by tests directly or through ScopedApplicationDirectory.
 */
#include "Core/BundledToolResolver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

#include <unistd.h>

namespace {

// The mutex and the path are function-local statics, created on first use; every read and write of
// the override path goes through this mutex.
QMutex& overrideMutex() {
    static QMutex mutex;
    return mutex;
}

QString& overridePath() {
    static QString path;
    return path;
}

QString currentOverride() {
    QMutexLocker locker(&overrideMutex());
    return overridePath();
}

// A directory is never a tool, even though it passes the execute-permission check.
bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return false;
    }
    // access() tests execute permission against the process's real user and group ids.
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace

QString BundledToolResolver::fileName(Tool tool) {
    switch (tool) {
    case Tool::ffmpeg:
        return QStringLiteral("ffmpeg");
    case Tool::ffprobe:
        return QStringLiteral("ffprobe");
    }
    // Reached only for a Tool value outside the enumeration.
    return {};
}

QString BundledToolResolver::applicationDirectory() {
    const QString overridden = currentOverride();
    if (!overridden.isEmpty()) {
        return overridden;
    }
    // Without an application object there is no executable folder to search.
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    return QCoreApplication::applicationDirPath();
}

void BundledToolResolver::setApplicationDirectoryOverride(const QString& directory) {
    QMutexLocker locker(&overrideMutex());
    overridePath() = directory;
}

// The previous override is read before the new one is set, so nested scopes restore in reverse
// order of creation.
BundledToolResolver::ScopedApplicationDirectory::ScopedApplicationDirectory(
    const QString& directory)
    : m_previous(currentOverride()) {
    setApplicationDirectoryOverride(directory);
}

BundledToolResolver::ScopedApplicationDirectory::~ScopedApplicationDirectory() {
    setApplicationDirectoryOverride(m_previous);
}

std::optional<QString> BundledToolResolver::url(Tool tool) const {
    const QString name = fileName(tool);
    const QString appDir = applicationDirectory();
    if (!appDir.isEmpty()) {
        const QString helper = appDir + QStringLiteral("/Helpers/") + name;
        if (isExecutableFile(helper)) {
            return helper;
        }
        // A resource is taken as shipped, like any other resource file.
        const QString resource = appDir + QStringLiteral("/Resources/") + name;
        if (QFileInfo(resource).isFile()) {
            return resource;
        }
    }
    // Reached when the application folder is empty or neither of its candidates qualifies.
    return systemToolURL(tool);
}

std::optional<QString> BundledToolResolver::systemToolURL(Tool tool) const {
    const QString name = fileName(tool);
    // /usr/bin is where Debian's ffmpeg package installs the tools.
    for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
        const QString candidate = QString::fromLatin1(folder) + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}
