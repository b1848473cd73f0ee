#include "Media/BlockingWorkPool.h"

#include <QThreadPool>

QThreadPool& blockingWorkPool() {
    // Never destroyed: a thread blocked in a tool run must not hold up process exit.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(4);
        return created;
    }();
    return *pool;
}
