/*
 * Asks the session bus's FileManager1 service to show one item selected. When the bus is not
 * connected or the call ends in an error, it falls back to opening the item's parent folder
 * through the desktop's URL handler.
 */
#include "Platform/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManagerReveal {

namespace {

void openContainingFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void reveal(const QString& path) {
    revealOnBus(path, QDBusConnection::sessionBus());
}

void revealOnBus(const QString& path, QDBusConnection bus) {
    if (!bus.isConnected()) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, and the id is left empty here.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()}
         << QString();
    // Asynchronous, so a slow or absent service never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher has no parent and deletes itself once the reply or the five-second timeout
    // arrives. Any error reply, a timeout or a missing service included, triggers the fallback.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             openContainingFolder(path);
                         }
                         finished->deleteLater();
                     });
}

} // namespace FileManagerReveal
