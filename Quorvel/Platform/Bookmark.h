#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// A remembered folder (or file): where it was and which item it was. The
// stand-in for the desktop's URL bookmarks, security-scoped or plain alike.
//
// Its data is a small versioned record (absolute path, device, inode, mount
// root) that callers store as opaque bytes (Base64 in JSON). Resolution goes
// by path: the item must still exist on the same mounted volume; when the item
// found there is not the one remembered (deleted and re-created, a different
// card in the same slot) the bookmark resolves but is stale, and the caller
// makes a fresh one. Nothing is ever mounted: a volume that is not mounted
// makes the bookmark not resolve. Bytes that do not decode never resolve.
struct Bookmark {
    static constexpr std::int64_t currentVersion = 1;

    QString path; // absolute, symbolic links resolved
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    QString mountRoot;

    // Remembers the item at the path; nothing when it cannot be examined.
    static std::optional<Bookmark> create(const QString& path);
    // create() followed by data(); empty bytes when creation fails.
    static QByteArray createData(const QString& path);

    QByteArray data() const;
    // Nothing when the bytes are not a bookmark of a known version.
    static std::optional<Bookmark> decode(const QByteArray& data);

    struct Resolution {
        QString path;
        bool isStale = false;
        bool operator==(const Resolution&) const = default;
    };
    // Nothing when the bytes do not decode, the item is gone, or the volume
    // it lay on is no longer mounted there.
    static std::optional<Resolution> resolve(const QByteArray& data);

    // Opening a folder for the time of a job: it must be a folder that this
    // process may list and enter. Linux has no grant to take or give back,
    // so ending access needs nothing.
    static bool startAccessing(const QString& folderPath);

    bool operator==(const Bookmark&) const = default;
};
