#include "Core/WorkerPools.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test process gets its own home for settings, data, caches and
// temporary files, so no test reads or writes the user's real Quorvel state
// or sees another test process's files.
int main(int argc, char* argv[]) {
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    const QByteArray root = home.path().toUtf8();
    ::setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", root.constData(), 1); // QTemporaryDir is owner-only
    // A private system temporary folder too: tests check that joins leave no
    // staging folder or temporary file behind, which only holds when no other
    // test process is joining in the same folder at the same time.
    if (!QDir().mkpath(home.filePath(QStringLiteral("tmp")))) {
        return 2;
    }
    ::setenv("TMPDIR", (root + "/tmp").constData(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    QApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel"));

    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
