#include "Views/Notifications.h"

NotificationCenter& NotificationCenter::instance() {
    static NotificationCenter* center = new NotificationCenter; // lives as long as the process
    return *center;
}
