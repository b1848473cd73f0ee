#pragma once

#include <QSettings>
#include <QString>
#include <QUuid>

#include <optional>

// Where a running coordinator keeps its root folder between wake-ups: a
// bookmark under "watchFolder.<UUID>.rootBookmark" in the settings. It
// resolves by path, so a watched folder that is renamed or moved is not
// followed: it is unavailable until a folder is back at that path.
struct WatchFolderBookmark {
    QSettings* settings = nullptr;
    QString key;

    static QString keyFor(const QUuid& entryID);

    // Stores a fresh bookmark of the folder; false when none can be made.
    bool store(const QString& folder) const;
    // The folder now, or nothing: no stored bookmark, or one that no longer
    // resolves (then the key is removed). A stale one is renewed in place.
    std::optional<QString> resolve() const;
    // Forgets the bookmark.
    void remove() const;
};
