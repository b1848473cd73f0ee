#pragma once

#include "Queue/QueueFileIO.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

// Where the watch folders keep their files: one folder per watched folder
// under "WatchFolders" in the application's storage folder.
namespace WatchStorage {

// "<storage>/WatchFolders", or under the given base folder.
QString watchFoldersDirectory(const std::optional<QString>& base = std::nullopt);
// The folder of one watched folder's history, named by the id's canonical
// upper-case text, so that no stored text ever becomes part of a path.
QString historyDirectory(const QUuid& entryID, const std::optional<QString>& base = std::nullopt);
// A history namespace as stored with a job: a UUID in its 36-character form,
// any letter case. Nothing for every other text.
std::optional<QUuid> parseNamespace(const QString& text);
// The one way the watch folders read their stored files; kind missing when
// nothing is there.
Result<QByteArray, QueueFileError> readDataFile(const QString& path);
// Replaces a stored file atomically.
Result<Done, QueueFileError> writeDataFile(const QByteArray& bytes, const QString& path);

} // namespace WatchStorage
