#pragma once

#include <QString>

// Keeps the machine from idle sleep while it is held: a logind "idle:sleep"
// inhibitor lock taken over the system bus. The lock lives exactly as long
// as its file descriptor is open, so a crash releases it too.
namespace IdleSleepInhibitor {

// Asks logind for a blocking idle-sleep lock; returns its file descriptor, or
// -1 when no system bus answers or the request is refused.
int acquire(const QString& why);
// Closes a descriptor returned by acquire(); -1 is ignored.
void release(int descriptor);

} // namespace IdleSleepInhibitor
