#include "Core/BundledToolResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Tool = BundledToolResolver::Tool;

// An application folder in a temporary directory, with files placed in it.
class AppFolder {
public:
    AppFolder() : m_scope(m_dir.path()) {}

    QString put(const QString& relativePath, bool executable) {
        const QString path = QDir(m_dir.path()).filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) {
            perms |= QFile::ExeOwner;
        }
        file.setPermissions(perms);
        return path;
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    BundledToolResolver::ScopedApplicationDirectory m_scope;
};

} // namespace

TEST(BundledToolResolver, SystemFoldersAreSearchedInOrderAndNeverThePath) {
    const BundledToolResolver resolver;
    // Debian installs the tools in /usr/bin; the earlier folders win when they hold one.
    std::optional<QString> expected;
    for (const QString folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
        if (QFileInfo(folder + "ffprobe").isExecutable()) {
            expected = folder + "ffprobe";
            break;
        }
    }
    EXPECT_EQ(resolver.systemToolURL(Tool::ffprobe), expected);
    ASSERT_TRUE(expected.has_value()) << "ffprobe is part of the build dependencies";

    // A tool on PATH or in the working directory is never picked up.
    AppFolder bin;
    const QString onPath = bin.put("path-bin/ffmpeg", true);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFileInfo(onPath).path().toUtf8());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(QFileInfo(onPath).path());
    const auto found = resolver.url(Tool::ffmpeg);
    QDir::setCurrent(oldCwd);
    qputenv("PATH", oldPath);
    EXPECT_NE(found, onPath);
    EXPECT_EQ(found, resolver.systemToolURL(Tool::ffmpeg));
}

TEST(BundledToolResolver, HelpersThenResourcesThenSystem) {
    const BundledToolResolver resolver;
    {
        AppFolder app;
        const QString helper = app.put("Helpers/ffmpeg", true);
        app.put("Resources/ffmpeg", true);
        EXPECT_EQ(resolver.url(Tool::ffmpeg), helper);
        // Each tool is looked up by its own name.
        EXPECT_EQ(resolver.url(Tool::ffprobe), resolver.systemToolURL(Tool::ffprobe));
    }
    {
        // A helper without execute permission is passed over; a resource is
        // taken as shipped, executable or not.
        AppFolder app;
        app.put("Helpers/ffprobe", false);
        const QString resource = app.put("Resources/ffprobe", false);
        EXPECT_EQ(resolver.url(Tool::ffprobe), resource);
    }
    {
        // A non-executable helper and no resource: the system folders.
        AppFolder app;
        app.put("Helpers/ffprobe", false);
        EXPECT_EQ(resolver.url(Tool::ffprobe), resolver.systemToolURL(Tool::ffprobe));
    }
    {
        // Folders named like the tool are no tool.
        AppFolder app;
        QDir(app.path()).mkpath("Helpers/ffmpeg");
        QDir(app.path()).mkpath("Resources/ffmpeg");
        EXPECT_EQ(resolver.url(Tool::ffmpeg), resolver.systemToolURL(Tool::ffmpeg));
    }
}

TEST(BundledToolResolver, NothingIsCachedAndTheOverrideIsRestored) {
    const BundledToolResolver resolver;
    const QString before = BundledToolResolver::applicationDirectory();
    {
        AppFolder app;
        EXPECT_EQ(BundledToolResolver::applicationDirectory(), app.path());
        EXPECT_EQ(resolver.url(Tool::ffmpeg), resolver.systemToolURL(Tool::ffmpeg));
        const QString helper = app.put("Helpers/ffmpeg", true);
        EXPECT_EQ(resolver.url(Tool::ffmpeg), helper);
        QFile::remove(helper);
        EXPECT_EQ(resolver.url(Tool::ffmpeg), resolver.systemToolURL(Tool::ffmpeg));
    }
    EXPECT_EQ(BundledToolResolver::applicationDirectory(), before);
}
