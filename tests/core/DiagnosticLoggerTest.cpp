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

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList linesOf(const QString& path) {
    return QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts);
}

const QRegularExpression stampedLine(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] (.*)$)");

} // namespace

TEST(DiagnosticLogger, FirstUseCreatesTheFolderAndStartsWithTheBanner) {
    QTemporaryDir temp;
    const QString folder = temp.filePath("data/Quorvel");
    AppStorage::setDirectoryOverride(folder);
    qApp->setApplicationVersion("1.4.2");
    qApp->setProperty(DiagnosticLogger::buildVersionProperty, "57");
    {
        DiagnosticLogger logger;
        logger.log("first message");
    }
    qApp->setApplicationVersion({});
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
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(DiagnosticLogger, VersionTextFillsUnknownParts) {
    EXPECT_EQ(DiagnosticLogger::appVersionString("1.4.2", "57"), "1.4.2 (57)");
    EXPECT_EQ(DiagnosticLogger::appVersionString("1.4.2", std::nullopt), "1.4.2 (?)");
    EXPECT_EQ(DiagnosticLogger::appVersionString(std::nullopt, std::nullopt), "? (?)");
}

TEST(DiagnosticLogger, AppendsToAnExistingLogAndKeepsLineBreaksInMessages) {
    QTemporaryDir temp;
    const QString log = temp.filePath("diagnostic.log");
    writeAll(log, "[earlier] kept line\n");
    DiagnosticLogger logger(log);
    logger.log("two\nlines");
    const QStringList lines = linesOf(log);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "[earlier] kept line");
    EXPECT_TRUE(lines[1].contains("session started"));
    EXPECT_EQ(stampedLine.match(lines[2]).captured(1), "two");
    EXPECT_EQ(lines[3], "lines"); // no time stamp of its own
}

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
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 2);
}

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

TEST(DiagnosticLogger, UnwritableLogFailsQuietly) {
    QTemporaryDir temp;
    // A folder where the file should be: nothing can be written or read.
    ASSERT_TRUE(QDir(temp.path()).mkdir("diagnostic.log"));
    DiagnosticLogger logger(temp.filePath("diagnostic.log"));
    logger.log("lost");
    EXPECT_EQ(logger.recentLines(80), std::nullopt);
    EXPECT_TRUE(QFileInfo(temp.filePath("diagnostic.log")).isDir());
}

TEST(DiagnosticLogger, SharedIsOneInstanceInTheDataFolder) {
    DiagnosticLogger& shared = DiagnosticLogger::shared();
    EXPECT_EQ(&shared, &DiagnosticLogger::shared());
    EXPECT_EQ(shared.logFilePath(), AppStorage::filePath("diagnostic.log"));
}
