/*
 * Checks the output-naming helpers: how a numbered candidate name is built from a path, how two
 * paths are compared after resolving links, dots and letter case, and how unique() walks the
 * candidates past names already on disk or already handed out.
 */
#include "Queue/OutputNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(OutputNames, CandidatesKeepTheFirstStem) {
    // Each case is path, number, expected name: 0 leaves the path as is; otherwise " (n)" goes
    // before the last extension, whose case is kept. An existing " (1)" is not read as a number,
    // and a name whose only dot leads it takes the suffix at its end.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"/out/clip.mp4", 0, "/out/clip.mp4"},
        {"/out/clip.mp4", 1, "/out/clip (1).mp4"},
        {"/out/clip.mp4", 12, "/out/clip (12).mp4"},
        {"/out/clip (1).mp4", 1, "/out/clip (1) (1).mp4"},
        {"/out/a.b.MOV", 2, "/out/a.b (2).MOV"},
        {"/out/noext", 1, "/out/noext (1)"},
        {"/out/.hidden", 1, "/out/.hidden (1)"},
    };
    for (const auto& [path, n, expected] : cases) {
        EXPECT_EQ(OutputNames::candidate(path, n), expected) << path << " " << n;
    }
}

TEST(OutputNames, CanonicalComparisonFollowsLinksAndIgnoresCase) {
    QTemporaryDir dir;
    const QString real = dir.filePath("Real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(),
                        QFile::encodeName(dir.filePath("link")).constData()),
              0);
    EXPECT_TRUE(OutputNames::sameCanonicalPath(dir.filePath("link/out.mp4"), real + "/out.mp4"));
    EXPECT_TRUE(
        OutputNames::sameCanonicalPath(dir.filePath("REAL/./x/../OUT.mp4"), real + "/out.mp4"));
    EXPECT_FALSE(OutputNames::sameCanonicalPath(real + "/out.mp4", real + "/out.mov"));
}

TEST(OutputNames, UniqueSkipsTakenNamesAndEverythingPresentIncludingDanglingLinks) {
    QTemporaryDir dir;
    const QString base = dir.filePath("clip.mp4");
    QFile file(base);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A link to nothing still occupies its name: publication would refuse it.
    ASSERT_EQ(::symlink("/nonexistent/target",
                        QFile::encodeName(dir.filePath("clip (1).mp4")).constData()),
              0);
    // The taken set holds lower-cased paths, so this entry blocks "clip (2).mp4". With the file
    // and the dangling link, 0 to 2 are out, so the first call gets 3 and records it in the set,
    // and the next call gets 4.
    QSet<QString> taken{dir.filePath("CLIP (2).MP4").toLower()};
    EXPECT_EQ(OutputNames::unique(base, taken), dir.filePath("clip (3).mp4"));
    EXPECT_EQ(OutputNames::unique(base, taken), dir.filePath("clip (4).mp4"));
    EXPECT_TRUE(taken.contains(dir.filePath("clip (3).mp4").toLower()));
    EXPECT_EQ(OutputNames::unique(dir.filePath("free.mov"), taken), dir.filePath("free.mov"));
}
