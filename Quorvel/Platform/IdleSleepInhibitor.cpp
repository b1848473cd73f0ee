/*
 * Takes a logind idle-sleep inhibitor through a blocking system-bus call of up to five seconds.
 * The caller gets its own close-on-exec duplicate of the lock's descriptor, which started programs
 * do not inherit, and release() closes it to end the lock.
 */
#include "Platform/IdleSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace IdleSleepInhibitor {

int acquire(const QString& why) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return -1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // The "block" mode holds off idle sleep until the lock is released, rather than only delaying
    // it.
    call << QStringLiteral("idle:sleep") << QStringLiteral("Quorvel") << why
         << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid() || !reply.value().isValid()) {
        return -1;
    }
    // The reply owns its descriptor and closes it when destroyed: keep a duplicate.
    return ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

void release(int descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

} // namespace IdleSleepInhibitor
