/*
 * Holds the persisted configuration of one watched folder: its JSON round trip and the resolution
 * of its output destination. The output folder is reached only through its bookmark. A plain path
 * without a bookmark counts as unavailable, and a destination with neither is unconfigured.
 */
#include "Watch/WatchFolderEntry.h"

#include "Platform/Bookmark.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

WatchFolderEntry::OutputDestination WatchFolderEntry::resolveOutputDestination() const {
    if (!outputBookmark) {
        return outputPath ? OutputDestination::unavailable() : OutputDestination::unconfigured();
    }
    // A stale bookmark that still resolves is used as it is and not rewritten.
    const auto resolution = Bookmark::resolve(*outputBookmark);
    if (!resolution || !isUsableOutputDirectory(resolution->path)) {
        return OutputDestination::unavailable();
    }
    return OutputDestination::resolvedAt(resolution->path);
}

// The path must be an existing directory that this process can both write and enter; an empty path
// fails.
bool WatchFolderEntry::isUsableOutputDirectory(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return false;
    }
    // Native encoding is used because access takes a file-system path.
    const QByteArray native = QFile::encodeName(path);
    return ::access(native.constData(), W_OK) == 0 && ::access(native.constData(), X_OK) == 0;
}

QJsonObject WatchFolderEntry::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), JsonForm::uuidText(id)},
        {QStringLiteral("rootBookmark"), QString::fromLatin1(rootBookmark.toBase64())},
        {QStringLiteral("rootPath"), rootPath},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("settings"), settings.toJson()},
    };
    // Optional fields are omitted from the object when absent.
    JsonForm::insertIfPresent(object, QStringLiteral("outputBookmark"), outputBookmark);
    JsonForm::insertIfPresent(object, QStringLiteral("outputPath"), outputPath);
    return object;
}

Decoded<WatchFolderEntry> WatchFolderEntry::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    WatchFolderEntry entry;
    entry.id = reader.uuid(QStringLiteral("id"));
    entry.rootBookmark = reader.bytes(QStringLiteral("rootBookmark"));
    entry.rootPath = reader.string(QStringLiteral("rootPath"));
    entry.outputBookmark = reader.optionalBytes(QStringLiteral("outputBookmark"));
    entry.outputPath = reader.optionalString(QStringLiteral("outputPath"));
    entry.enabled = reader.boolean(QStringLiteral("enabled"));
    entry.settings = reader.record<WatchFolderSettings>(QStringLiteral("settings"));
    // Any field that failed to read returns the error instead of a partial entry.
    if (!reader.ok()) {
        return reader.error();
    }
    return entry;
}
