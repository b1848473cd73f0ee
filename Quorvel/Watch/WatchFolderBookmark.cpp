/*
 * Saves a folder as bookmark data in the settings under this object's key and turns it back into a
 * path. Stale data is renewed in place, and data that no longer resolves is deleted.
 */
#include "Watch/WatchFolderBookmark.h"

#include "Core/JsonReader.h"
#include "Platform/Bookmark.h"

QString WatchFolderBookmark::keyFor(const QUuid& entryID) {
    return QStringLiteral("watchFolder.") + JsonForm::uuidText(entryID) +
           QStringLiteral(".rootBookmark");
}

bool WatchFolderBookmark::store(const QString& folder) const {
    const QByteArray data = Bookmark::createData(folder);
    if (data.isEmpty()) {
        return false;
    }
    settings->setValue(key, data);
    return true;
}

std::optional<QString> WatchFolderBookmark::resolve() const {
    const QVariant value = settings->value(key);
    // A missing key and a value of another type both mean no bookmark, and neither is removed
    // here.
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    const auto resolution = Bookmark::resolve(value.toByteArray());
    if (!resolution) {
        // Deleting unresolvable data means later wake-ups stop retrying it and report nothing
        // until store is called again.
        settings->remove(key);
        return std::nullopt;
    }
    if (resolution->isStale) {
        const QByteArray renewed = Bookmark::createData(resolution->path);
        if (!renewed.isEmpty()) {
            settings->setValue(key, renewed); // else the stale data is tried again next time
        }
    }
    return resolution->path;
}

void WatchFolderBookmark::remove() const {
    settings->remove(key);
}
