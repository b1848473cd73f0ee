/*
 * Returns the blocking pool of the program's current WorkerPools.
 */
#include "Media/BlockingWorkPool.h"

#include "Core/WorkerPools.h"

QThreadPool& blockingWorkPool() {
    return WorkerPools::current(WorkerPools::Pool::blocking);
}
