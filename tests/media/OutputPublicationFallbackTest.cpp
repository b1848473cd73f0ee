/*
 * Forces OutputPublication::publish onto its link-and-unlink path by running it in a forked child
 * in which every renameat2 call fails with EINVAL through a seccomp filter. The child reports the
 * publish outcome as its exit status, so the filter never touches the test process. Where the
 * filter cannot be installed or does not take effect, the tests skip.
 */
#include "Media/OutputPublication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Makes renameat2 fail with EINVAL for the rest of this process, as a file
// system without exclusive rename does. Returns false when the kernel refuses
// the filter.
bool refuseExclusiveRename() {
    // The filter loads the architecture and allows everything unless it is x86-64. It then loads
    // the syscall number and returns EINVAL for renameat2 while allowing all other calls.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // The kernel accepts a filter from an unprivileged process only once no-new-privileges is set,
    // so that call must come first.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The values double as the child's exit codes and are read back from them.
enum class Outcome { published = 0, conflict = 1, otherFailure = 2, noFilter = 3 };

// Publishes in a child process whose exclusive rename always fails with
// EINVAL, so that only the link-and-unlink path can publish.
Outcome publishWithoutExclusiveRename(const QString& staged, const QString& destination) {
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit ends the child without running exit handlers. The probe below uses paths that do
        // not exist, so without the filter, as on any architecture other than x86-64, it fails
        // with ENOENT instead of EINVAL and the child reports noFilter.
        if (!refuseExclusiveRename()) {
            ::_exit(int(Outcome::noFilter));
        }
        // The filter is in force: a direct call must now fail as planned.
        if (::syscall(SYS_renameat2, AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b", 0) ==
                0 ||
            errno != EINVAL) {
            ::_exit(int(Outcome::noFilter));
        }
        // Only the Conflict alternative counts as a conflict; any other error maps to
        // otherFailure.
        const auto result = OutputPublication::publish(staged, destination);
        if (result.ok()) {
            ::_exit(int(Outcome::published));
        }
        ::_exit(std::holds_alternative<OutputPublication::Conflict>(result.error())
                    ? int(Outcome::conflict)
                    : int(Outcome::otherFailure));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and counts as otherFailure.
    return WIFEXITED(status) ? Outcome(WEXITSTATUS(status)) : Outcome::otherFailure;
}

} // namespace

TEST(OutputPublicationFallback, LinkAndUnlinkNeverReplacesAnOccupiedName) {
    QTemporaryDir dir;
    const QString staged = dir.filePath("staged.mp4");
    const QString destination = dir.filePath("DJI_0001_joined.mp4");
    writeFile(staged, "new output");
    writeFile(destination, "the user's earlier output");

    const Outcome outcome = publishWithoutExclusiveRename(staged, destination);
    if (outcome == Outcome::noFilter) {
        GTEST_SKIP() << "seccomp filters are not available here";
    }
    // Both files keep their bytes: the occupied name was not replaced and the staged file was not
    // consumed.
    EXPECT_EQ(outcome, Outcome::conflict);
    EXPECT_EQ(readFile(destination), "the user's earlier output");
    EXPECT_EQ(readFile(staged), "new output");
}

TEST(OutputPublicationFallback, LinkAndUnlinkPublishesOntoAFreeName) {
    QTemporaryDir dir;
    const QString staged = dir.filePath("staged.mp4");
    const QString destination = dir.filePath("DJI_0001_joined.mp4");
    writeFile(staged, "new output");

    const Outcome outcome = publishWithoutExclusiveRename(staged, destination);
    if (outcome == Outcome::noFilter) {
        GTEST_SKIP() << "seccomp filters are not available here";
    }
    EXPECT_EQ(outcome, Outcome::published);
    EXPECT_EQ(readFile(destination), "new output");
    // On a free name the staged file is moved, not copied, so it is gone afterwards.
    EXPECT_FALSE(QFile::exists(staged));
}
