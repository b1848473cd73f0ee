#pragma once

#include <QDBusConnection>
#include <QString>

// Shows a file selected in the desktop's file manager. The session's
// file-manager service is asked first; without one, or when it refuses, the
// containing folder is opened instead. The file itself is never opened.
namespace FileManagerReveal {

void reveal(const QString& path);
// The same on a bus of the caller's choosing.
void revealOnBus(const QString& path, QDBusConnection bus);

} // namespace FileManagerReveal
