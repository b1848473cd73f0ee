#pragma once

#include <QString>

// Where Quorvel keeps its own state on disk: "~/.local/share/Quorvel" (the
// data home from the XDG rules), the Linux stand-in for the Application
// Support folder. Every stored file goes through this one helper so that
// tests can point it at a temporary folder.
namespace AppStorage {

// The folder, whether or not it exists yet.
QString directory();
// The path of one stored file inside the folder.
QString filePath(const QString& name);
// Creates the folder (owner-only) when missing; false when that fails.
bool ensureDirectory();
// Tests point the folder elsewhere; an empty path restores the default.
void setDirectoryOverride(const QString& path);

} // namespace AppStorage
