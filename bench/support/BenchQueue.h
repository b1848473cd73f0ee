#pragma once

// A queue's services for a benchmark: its own speed history, no diagnostic
// log and no idle-sleep lock, so that only the work measured runs.

#include "Queue/QueueManager.h"
#include "Queue/SpeedTracker.h"

namespace QuorvelBench {

inline QueueManager::Services quietQueueServices(SpeedTracker& tracker) {
    QueueManager::Services services = QueueManager::defaultServices();
    services.speedTracker = &tracker;
    services.diagnosticLog = [](const QString&) {
    };
    services.sleepAssertion = {[] { return -1; },
                               [](int) {
                               }};
    return services;
}

} // namespace QuorvelBench
