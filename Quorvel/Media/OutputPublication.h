#pragma once

#include "Media/PosixError.h"

#include <QString>

#include <variant>

#include "Core/Result.h"

// The no-replace file operations behind every output: a hidden staging folder,
// removal of leftovers, a test that a name is free and publication by an
// exclusive rename. Nothing here ever replaces an existing file.
namespace OutputPublication {

// A destination name that is already taken; nothing was replaced.
struct Conflict {
    QString url; // the taken destination path

    QString message() const;
    bool operator==(const Conflict&) const = default;
};

using Failure = std::variant<Conflict, PosixError>;

// Creates "<folder>/.quorvel-<UUID>" (mode 0700, the umask applies); the
// folder itself must exist.
Result<QString, PosixError> makeStagingDirectory(const QString& folder);

// Removes a file, a symbolic link (never its target) or a folder with its
// contents. Every error, a missing path included, is ignored.
void removeItem(const QString& path);

// Conflict when anything (a dangling symbolic link too) exists at the path.
// Advisory only: publish() is the authoritative test.
Result<Done, Failure> ensureNoConflict(const QString& destination);

// Moves a staged file to its destination without ever replacing one. The
// staged file is flushed to disk first and the destination folder after, so
// a published output survives a power cut. On failure both paths are left as
// they were.
Result<Done, Failure> publish(const QString& staged, const QString& destination);

} // namespace OutputPublication
