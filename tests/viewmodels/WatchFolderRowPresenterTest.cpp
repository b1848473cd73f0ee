/*
 * Checks the text and look of a watch-folder row. This covers the output folder or notice its
 * output well shows, the row's name, the history-review line, the messages for trouble states, and
 * the row's opacity.
 */
#include "Views/Models/WatchFolderRowPresenter.h"

#include <gtest/gtest.h>

namespace {

using Destination = WatchFolderEntry::OutputDestination;
using Status = WatchFolderCoordinator::Status;
using Well = WatchFolderRowPresenter::OutputWell;

// Every entry watches the same root, whose last component becomes the fallback name.
WatchFolderEntry entry(std::optional<QByteArray> bookmark, std::optional<QString> path) {
    WatchFolderEntry e;
    e.rootPath = "/media/card/DCIM/";
    e.outputBookmark = std::move(bookmark);
    e.outputPath = std::move(path);
    return e;
}

TEST(WatchFolderRowPresenter, OutputWellByStoredPathAndBookmark) {
    struct Case {
        const char* name;
        WatchFolderEntry entry;
        std::optional<Destination> destination;
        Well expected;
    };
    // A stored output path is shown whatever the bookmark resolved to. With only a bookmark, a
    // resolved destination shows its path, and an unavailable or not yet resolved one shows
    // "Output unavailable". With neither configured, the note says output goes next to the source.
    const Case cases[] = {
        {"stored path wins even when unavailable",
         entry(QByteArray("b"), "/out/a"),
         Destination::unavailable(),
         {"/out/a", {}}},
        {"stored path without bookmark", entry({}, "/out/b"), {}, {"/out/b", {}}},
        {"nothing configured", entry({}, {}), {}, {{}, "Output: next to source"}},
        {"bookmark resolves",
         entry(QByteArray("b"), {}),
         Destination::resolvedAt("/out/c"),
         {"/out/c", {}}},
        {"bookmark unavailable",
         entry(QByteArray("b"), {}),
         Destination::unavailable(),
         {{}, "Output unavailable"}},
        {"bookmark not resolved yet",
         entry(QByteArray("b"), {}),
         std::nullopt,
         {{}, "Output unavailable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WatchFolderRowPresenter::outputWell(c.entry, c.destination), c.expected);
    }
}

TEST(WatchFolderRowPresenter, NameFallsBackToTheStoredPathsLastComponent) {
    const WatchFolderEntry e = entry({}, {});
    // The root's trailing slash is ignored, which gives "DCIM". A resolved path passed in is used
    // instead of the root.
    EXPECT_EQ(WatchFolderRowPresenter::displayName(e, std::nullopt), "DCIM");
    EXPECT_EQ(WatchFolderRowPresenter::displayName(e, QString("/mnt/Renamed")), "Renamed");
}

TEST(WatchFolderRowPresenter, ReviewLineTroubleMessagesAndOpacity) {
    // Zero recordings gives an empty line rather than a count.
    EXPECT_EQ(WatchFolderRowPresenter::reviewLine(0), "");
    EXPECT_EQ(WatchFolderRowPresenter::reviewLine(1), "1 recording(s) need history review");
    EXPECT_EQ(WatchFolderRowPresenter::reviewLine(2), "2 recording(s) need history review");

    EXPECT_TRUE(WatchFolderRowPresenter::troubleMessage(Status::historyUnavailable())
                    .startsWith("Processing history could not be read or saved."));
    EXPECT_EQ(WatchFolderRowPresenter::troubleMessage(Status::discoveryStalled()),
              "Discovery stalled. Retrying when capacity returns; relaunch Quorvel if it "
              "remains stalled.");
    EXPECT_EQ(WatchFolderRowPresenter::troubleMessage(Status::outputUnavailable()),
              "Output unavailable. Restore access to the folder or choose an output folder to "
              "resume.");
    // States that need no attention produce no message.
    for (const Status& quiet : {Status::watching(2), Status::queued(1), Status::idle()}) {
        EXPECT_EQ(WatchFolderRowPresenter::troubleMessage(quiet), "");
    }
    EXPECT_EQ(WatchFolderRowPresenter::opacity(true), 1.0);
    EXPECT_EQ(WatchFolderRowPresenter::opacity(false), 0.6);
}

} // namespace
