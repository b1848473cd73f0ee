#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running Quorvel per user: two would overwrite each other's queue file.
namespace SingleInstance {

// The lock "quorvel.lock" in the storage folder, held until it is released;
// nothing when another live process holds it. A lock left by a process that
// is gone is taken over.
std::unique_ptr<QLockFile> acquire(const QString& lockPath);
QString defaultLockPath();

inline const QString alreadyRunningMessage = QStringLiteral("Quorvel is already running.");

} // namespace SingleInstance
