#pragma once

#include "Core/JsonReader.h"
#include "Watch/WatchFolderSettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One watched folder as stored under "watchFolder.entries": which folder,
// where its joined files go, the user's on/off switch and its tuning.
// Reading is strict: a missing required key or a wrongly typed value makes
// the entry (and with it the stored list) unreadable.
struct WatchFolderEntry {
    // Where this folder's joined files go right now.
    struct OutputDestination {
        enum class Kind { resolved, unconfigured, unavailable };
        Kind kind = Kind::unconfigured;
        QString folder; // resolved only

        static OutputDestination resolvedAt(const QString& folder) {
            return {Kind::resolved, folder};
        }
        static OutputDestination unconfigured() { return {Kind::unconfigured, {}}; }
        static OutputDestination unavailable() { return {Kind::unavailable, {}}; }

        bool operator==(const OutputDestination&) const = default;
    };

    QUuid id;
    QByteArray rootBookmark;
    QString rootPath;
    std::optional<QByteArray> outputBookmark;
    std::optional<QString> outputPath;
    bool enabled = false;
    WatchFolderSettings settings;

    // Resolves the output bookmark by path without mounting anything; a path
    // without a bookmark is never used to reach the folder.
    OutputDestination resolveOutputDestination() const;
    // An existing directory (links followed) that this process may write and enter.
    static bool isUsableOutputDirectory(const QString& path);

    QJsonObject toJson() const;
    static Decoded<WatchFolderEntry> fromJson(const QJsonObject& object);

    bool operator==(const WatchFolderEntry&) const = default;
};
