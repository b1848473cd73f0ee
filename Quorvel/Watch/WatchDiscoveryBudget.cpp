/*
 * Issues random tokens while fewer than capacity are held; release only removes one, so a repeated
 * release is harmless.
 */
#include "Watch/WatchDiscoveryBudget.h"

std::optional<QUuid> WatchDiscoveryBudget::acquire() {
    if (isFull()) {
        return std::nullopt;
    }
    const QUuid token = QUuid::createUuid();
    m_workers.insert(token);
    return token;
}

void WatchDiscoveryBudget::release(const QUuid& token) {
    m_workers.remove(token);
}
