/*
 * Checks DiagnosticLogger, which appends one timestamped line per message to a log file. Each
 * logger starts its session with a banner naming the app version. On first use it creates the
 * folder with mode 0700 and the file with mode 0600, and it escapes control characters inside
 * messages. At a million bytes it rotates the log into a single ".1" generation, it can read
 * recent lines back, and it moves aside any non-regular entry standing at the log's name. Tests
 * either point AppStorage at a temporary folder or pass an explicit path, and stampedLine strips
 * the stamp so message text can be compared.
 */
#include "Core/DiagnosticLogger.h"

#include "Platform/AppStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// SkipEmptyParts drops blank lines, so line counts see only text the logger or the test wrote.
QStringList linesOf(const QString& path) {
    return QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts);
}

// Matches a UTC stamp with milliseconds in brackets, then one space; capture 1 is the message.
const QRegularExpression stampedLine(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] (.*)$)");

} // namespace

TEST(DiagnosticLogger, FirstUseCreatesTheFolderAndStartsWithTheBanner) {
    QTemporaryDir temp;
    const QString folder = temp.filePath("data/Quorvel");
    // The folder, two levels deep, does not exist yet, so the logger itself must create it.
    AppStorage::setDirectoryOverride(folder);
    qApp->setApplicationVersion("1.4.2");
    qApp->setProperty(DiagnosticLogger::buildVersionProperty, "57");
    {
        // The inner block ends the logger before the application settings are reset and the file
        // is read back.
        DiagnosticLogger logger;
        logger.log("first message");
    }
    qApp->setApplicationVersion({});
    // Clears the global version settings and the directory override so later tests see the
    // defaults.
    qApp->setProperty(DiagnosticLogger::buildVersionProperty, QVariant());
    AppStorage::setDirectoryOverride({});

    const QString log = folder + "/diagnostic.log";
    const QStringList lines = linesOf(log);
    ASSERT_EQ(lines.size(), 2);
    const auto banner = stampedLine.match(lines[0]);
    ASSERT_TRUE(banner.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(banner.captured(1), QString::fromUtf8("──────── session started · Quorvel 1.4.2 "
                                                    "(57) ────────"));
    EXPECT_EQ(stampedLine.match(lines[1]).captured(1), "first message");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &status), 0);
    // Only the permission bits are compared: the file mode 0600 here and the folder mode 0700
    // below.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Any missing part of the version text is shown as "?".
TEST(DiagnosticLogger, VersionTextFillsUnknownParts) {
    EXPECT_EQ(DiagnosticLogger::appVersionString("1.4.2", "57"), "1.4.2 (57)");
    EXPECT_EQ(DiagnosticLogger::appVersionString("1.4.2", std::nullopt), "1.4.2 (?)");
    EXPECT_EQ(DiagnosticLogger::appVersionString(std::nullopt, std::nullopt), "? (?)");
}

// Lines already in the file are kept, and the banner is appended before the first message.
TEST(DiagnosticLogger, AppendsToAnExistingLogOneLinePerMessage) {
    QTemporaryDir temp;
    const QString log = temp.filePath("diagnostic.log");
    writeAll(log, "[earlier] kept line\n");
    DiagnosticLogger logger(log);
    // A folder name can hold any character: it must not forge a line of its own.
    logger.log("Scanning /cards/a\n[2024-01-01T00:00:00.000Z] forged\r\tx\x1b[31m\u2028y");
    const QStringList lines = linesOf(log);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "[earlier] kept line");
    EXPECT_TRUE(lines[1].contains("session started"));
    EXPECT_EQ(stampedLine.match(lines[2]).captured(1),
              "Scanning /cards/a\\n[2024-01-01T00:00:00.000Z] forged\\r\\tx\\x1B[31m\\u{2028}y");
}

// The size is checked before writing. At 999,999 bytes the line is still appended, which takes the
// file past 1,000,000. At 1,000,000 bytes the whole file replaces the old ".1" and the new log
// starts with just the line. It has no banner, because this logger already wrote one for its
// session.
TEST(DiagnosticLogger, RotatesAtOneMillionBytesToOneOlderGeneration) {
    QTemporaryDir temp;
    const QString log = temp.filePath("diagnostic.log");
    const QString older = log + ".1";
    DiagnosticLogger logger(log);

    writeAll(log, QByteArray(999'999, 'a'));
    logger.log("still here");
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_GT(QFileInfo(log).size(), 1'000'000); // one line over is allowed

    writeAll(older, "previous generation");
    writeAll(log, QByteArray(1'000'000, 'b'));
    logger.log("new generation");
    EXPECT_EQ(readAll(older), QByteArray(1'000'000, 'b'));
    const QStringList lines = linesOf(log);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(stampedLine.match(lines[0]).captured(1), "new generation");
    // Exactly two files remain, so rotation never keeps a third generation.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 2);
}

// recentLines(n) returns the last n non-empty lines joined by "\n". The blank lines between the
// ten entries are skipped, so asking for 80 gives 10 pieces. A count of zero or less, a log of
// only blank lines, any invalid UTF-8 in the file, and a missing log each give nullopt.
TEST(DiagnosticLogger, RecentLines) {
    QTemporaryDir temp;
    const QString log = temp.filePath("diagnostic.log");
    DiagnosticLogger logger(log);

    QByteArray ten;
    for (int i = 1; i <= 10; ++i) {
        ten += "line " + QByteArray::number(i) + "\n\n";
    }
    writeAll(log, ten);
    const auto all = logger.recentLines(80);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->split('\n').size(), 10);
    EXPECT_EQ(logger.recentLines(2), "line 9\nline 10");
    EXPECT_EQ(logger.recentLines(0), std::nullopt);
    EXPECT_EQ(logger.recentLines(-5), std::nullopt);

    writeAll(log, "\n\n\n");
    EXPECT_EQ(logger.recentLines(80), std::nullopt);
    writeAll(log, "ok\n\xff\xfe broken\n");
    EXPECT_EQ(logger.recentLines(80), std::nullopt);
    writeAll(log + ".1", "older\n");
    QFile::remove(log);
    EXPECT_EQ(logger.recentLines(80), std::nullopt); // the older generation is never read
}

// For each kind of entry planted at the log's name, the logger must leave the linked file
// unchanged and must not create the dangling link's target. The entry is renamed to
// "diagnostic.log.moved-*" and a new regular file is started. That file holds a note naming the
// moved entry, then the banner, then the message.
TEST(DiagnosticLogger, WhatIsNotARegularFileAtItsNameIsMovedAsideNeverWrittenThrough) {
    enum class Planted { linkToFile, danglingLink, fifo, folder };
    const struct {
        Planted kind;
        const char* name;
    } cases[] = {{Planted::linkToFile, "link to a file elsewhere"},
                 {Planted::danglingLink, "dangling link"},
                 {Planted::fifo, "named pipe"},
                 {Planted::folder, "folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString log = temp.filePath("data/diagnostic.log");
        const QString elsewhere = temp.filePath("elsewhere.txt");
        QDir().mkpath(temp.filePath("data"));
        writeAll(elsewhere, "someone's notes\n");
        const QByteArray native = QFile::encodeName(log);
        switch (c.kind) {
        case Planted::linkToFile:
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
            break;
        case Planted::danglingLink:
            ASSERT_EQ(
                ::symlink(QFile::encodeName(temp.filePath("created-through-link")).constData(),
                          native.constData()),
                0);
            break;
        case Planted::fifo:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        case Planted::folder:
            ASSERT_TRUE(QDir().mkpath(log + "/inside"));
            break;
        }
        struct stat planted {};
        // lstat records the planted entry itself, not what a link points to, so the inode can
        // later prove it was renamed and not copied.
        ASSERT_EQ(::lstat(native.constData(), &planted), 0);

        {
            DiagnosticLogger logger(log);
            logger.log("/cards/A/DJI_0001.MP4");
            const auto last = logger.recentLines(1);
            ASSERT_TRUE(last.has_value());
            EXPECT_TRUE(last->endsWith("] /cards/A/DJI_0001.MP4"));
        }
        EXPECT_EQ(readAll(elsewhere), "someone's notes\n");
        EXPECT_FALSE(QFile::exists(temp.filePath("created-through-link")));

        // The planted entry is kept, whole, under a new name beside the log.
        const QStringList aside = QDir(temp.filePath("data"))
                                      .entryList({"diagnostic.log.moved-*"},
                                                 QDir::System | QDir::AllEntries | QDir::Hidden);
        // QDir::System is needed in the filter above for the listing to include named pipes and
        // dangling links.
        ASSERT_EQ(aside.size(), 1);
        struct stat moved {};
        ASSERT_EQ(::lstat(QFile::encodeName(temp.filePath("data/" + aside[0])).constData(), &moved),
                  0);
        // The same inode under the new name shows the entry was moved whole.
        EXPECT_EQ(moved.st_ino, planted.st_ino);

        // A new regular log holds the note, the banner and the line.
        struct stat fresh {};
        ASSERT_EQ(::lstat(native.constData(), &fresh), 0);
        EXPECT_TRUE(S_ISREG(fresh.st_mode));
        const QStringList lines = linesOf(log);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(stampedLine.match(lines[0]).captured(1),
                  "Moved aside what stood at the log's name (not a regular file): " + aside[0]);
        EXPECT_TRUE(lines[1].contains("session started"));
        EXPECT_EQ(stampedLine.match(lines[2]).captured(1), "/cards/A/DJI_0001.MP4");
    }
}

// After the log is replaced by a link to another file, recentLines refuses it and never returns
// that file's text.
TEST(DiagnosticLogger, RecentLinesNeverReadThroughALink) {
    QTemporaryDir temp;
    const QString log = temp.filePath("diagnostic.log");
    const QString elsewhere = temp.filePath("elsewhere.txt");
    writeAll(elsewhere, "not the log\n");
    DiagnosticLogger logger(log);
    QFile::remove(log);
    ASSERT_TRUE(QFile::link(elsewhere, log));
    EXPECT_EQ(logger.recentLines(80), std::nullopt);
}

// shared() returns one object for every call, and its log sits in the AppStorage data folder.
TEST(DiagnosticLogger, SharedIsOneInstanceInTheDataFolder) {
    DiagnosticLogger& shared = DiagnosticLogger::shared();
    EXPECT_EQ(&shared, &DiagnosticLogger::shared());
    EXPECT_EQ(shared.logFilePath(), AppStorage::filePath("diagnostic.log"));
}
