/*
 * Checks that a lock file admits one holder at a time, frees itself when the returned handle is
 * destroyed, and is taken over when it names a process that has ended. The stale file is written
 * by hand as a pid, the program name and this host's name, one per line.
 */
#include "Platform/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SingleInstance, OneHolderAtATimeAndAStaleLockIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quorvel.lock");
    auto first = SingleInstance::acquire(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SingleInstance::acquire(path), nullptr);
    first.reset(); // released when the holder goes
    auto again = SingleInstance::acquire(path);
    ASSERT_NE(again, nullptr);
    again.reset();

    // A lock left behind by a process that has ended.
    QProcess gone;
    gone.start("/bin/true", {});
    ASSERT_TRUE(gone.waitForFinished());
    // Falls back to a fixed high pid when processId() reads 0 for the finished process.
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(deadPid) + "\nquorvel\n" + QSysInfo::machineHostName().toUtf8() +
                "\n");
    stale.close();
    EXPECT_NE(SingleInstance::acquire(path), nullptr);
}
