#include "Platform/SingleInstance.h"

#include "Platform/AppStorage.h"

namespace SingleInstance {

QString defaultLockPath() {
    AppStorage::ensureDirectory();
    return AppStorage::filePath(QStringLiteral("quorvel.lock"));
}

std::unique_ptr<QLockFile> acquire(const QString& lockPath) {
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock whose process has ended is stale whatever its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        return nullptr;
    }
    return lock;
}

} // namespace SingleInstance
