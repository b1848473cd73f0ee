/*
 * Builds the paths under which watched folders store their files, and routes every read and write
 * through `QueueFileIO`.
 */
#include "Watch/WatchStorage.h"

#include "Core/JsonReader.h"
#include "Platform/AppStorage.h"

#include <QRegularExpression>

namespace WatchStorage {

// A given base replaces the application storage folder entirely.
QString watchFoldersDirectory(const std::optional<QString>& base) {
    return base.value_or(AppStorage::directory()) + QStringLiteral("/WatchFolders");
}

QString historyDirectory(const QUuid& entryID, const std::optional<QString>& base) {
    return watchFoldersDirectory(base) + u'/' + JsonForm::uuidText(entryID);
}

std::optional<QUuid> parseNamespace(const QString& text) {
    // The anchored pattern admits only the bare 36-character form, turning away braced or other
    // spellings before `QUuid::fromString` sees the text.
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

Result<QByteArray, QueueFileError> readDataFile(const QString& path) {
    return QueueFileIO::readAll(path);
}

Result<Done, QueueFileError> writeDataFile(const QByteArray& bytes, const QString& path) {
    return QueueFileIO::writeAtomically(bytes, path);
}

} // namespace WatchStorage
