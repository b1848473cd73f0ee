#pragma once

class QThreadPool;

// The pool for blocking media work (ffprobe runs, flushing a large file to
// disk). It is not the global pool: a probe stuck on a dead mount must not
// starve unrelated work. Owned by the program's WorkerPools.
QThreadPool& blockingWorkPool();
