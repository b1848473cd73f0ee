#include "Platform/IdleSleepInhibitor.h"

#include <gtest/gtest.h>

#include <fcntl.h>

// Whether a system bus answers depends on the machine; either way the lock
// must come back as an open descriptor or as a clean refusal, and releasing
// it must close the descriptor.
TEST(IdleSleepInhibitor, GivesAnOpenDescriptorOrRefusesCleanly) {
    const int fd = IdleSleepInhibitor::acquire(QStringLiteral("quorvel is joining video files"));
    if (fd < 0) {
        EXPECT_EQ(fd, -1);
    } else {
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
        IdleSleepInhibitor::release(fd);
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    }
    IdleSleepInhibitor::release(-1); // harmless
}
