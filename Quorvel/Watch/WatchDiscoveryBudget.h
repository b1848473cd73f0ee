#pragma once

#include <QSet>
#include <QUuid>

#include <optional>

// At most two discoveries or membership reads at once against one folder on
// disk, shared by every coordinator whose watched folder resolves to it.
// Held through a shared pointer, so a read that outlives its coordinator
// still returns its token. GUI thread only.
class WatchDiscoveryBudget {
public:
    static constexpr int capacity = 2;

    // A new token, or nothing when the budget is full.
    std::optional<QUuid> acquire();
    // Returning a token not held changes nothing.
    void release(const QUuid& token);

    bool isFull() const { return m_workers.size() >= capacity; }
    const QSet<QUuid>& workers() const { return m_workers; }

private:
    QSet<QUuid> m_workers;
};
