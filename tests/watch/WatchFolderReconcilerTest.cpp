/*
 * Tests WatchFolderReconciler's choice of which record groups are ready to join. The settled
 * helper builds an observation that passes every check, and each test changes one input to find
 * the boundary: the final-piece size limits per camera family, the number and equality of stable
 * samples, the quiet window and exclusion by fingerprint. It also checks that ready groups keep
 * their input order and how observe derives sizes and quiet time from the sample history.
 */
#include "Watch/WatchFolderReconciler.h"
#include "Watch/ProcessedGroupLedger.h"
#include "WatchTestSupport.h"

#include <gtest/gtest.h>

namespace {

using DJIFilenameParser::CameraFamily;
using FileStabilityGate::Sample;
using WatchFolderReconciler::GroupObservation;

// One shared instant, so every sample's modification time is equal unless a test moves it.
const FileStabilityGate::Instant t0{};

// A settled recording of `count` pieces of the family; the last piece's size
// and the others' as given.
GroupObservation settled(CameraFamily family, qint64 last, QList<qint64> preceding = {}) {
    // Clips are numbered 1 upwards, and each gets three equal samples of its size; 45 seconds of
    // quiet meets the default window exactly.
    GroupObservation o;
    QList<DJIClip> clips;
    for (qsizetype i = 0; i <= preceding.size(); ++i) {
        clips.append(WatchTest::clip(QStringLiteral("/w/GX%1.MP4").arg(i + 1), i + 1, family));
        const qint64 size = i < preceding.size() ? preceding.at(i) : last;
        o.clipSamples.append(QList<Sample>(3, Sample{size, t0}));
    }
    o.group = WatchTest::group(clips);
    o.lastSegmentBytes = last;
    o.precedingSegmentBytes = preceding;
    o.quietElapsed = 45;
    return o;
}

// True when the reconciler picks the observation as a ready group.
bool ready(const GroupObservation& o,
           const WatchFolderSettings& s = WatchFolderSettings::defaults(),
           const QSet<QString>& excluding = {}) {
    return WatchFolderReconciler::readyGroup(o, s, excluding).has_value();
}

} // namespace

TEST(WatchFolderReconciler, FinalPieceLimits) {
    struct Case {
        const char* name;
        GroupObservation observation;
        bool ready;
    };
    // DJI groups are held once the last piece reaches 3.9 GB, and a lone GoPro chapter once it
    // reaches 9.5 GB. With earlier chapters of 4 GB and 3 GB, a last GoPro chapter of
    // 2,820,000,000 bytes is held and one byte less is ready. An earlier chapter of 0 bytes
    // doesn't hold back a 5 GB last chapter.
    const Case cases[] = {
        {"DJI just below the split", settled(CameraFamily::dji, 3'899'999'999), true},
        {"DJI at the split", settled(CameraFamily::dji, 3'900'000'000), false},
        {"GoPro alone below the floor", settled(CameraFamily::goPro, 9'499'999'999), true},
        {"GoPro alone at the floor", settled(CameraFamily::goPro, 9'500'000'000), false},
        {"GoPro below the ratio",
         settled(CameraFamily::goPro, 2'819'999'999, {4'000'000'000, 3'000'000'000}), true},
        {"GoPro at the ratio",
         settled(CameraFamily::goPro, 2'820'000'000, {4'000'000'000, 3'000'000'000}), false},
        {"GoPro whose earlier chapters were never sampled", settled(CameraFamily::goPro, 5e9, {0}),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ready(c.observation), c.ready) << c.name;
    }
    // Only the first clip's family counts.
    GroupObservation mixed = settled(CameraFamily::dji, 5'000'000'000, {4'000'000'000});
    mixed.group.clips[1].family = CameraFamily::goPro;
    EXPECT_FALSE(ready(mixed));
}

TEST(WatchFolderReconciler, StabilityQuietAndExclusion) {
    GroupObservation o = settled(CameraFamily::dji, 100, {50});
    EXPECT_TRUE(ready(o));

    WatchFolderSettings none = WatchFolderSettings::defaults();
    none.requiredStablePolls = 0;
    // With zero required polls, no group is ever ready.
    EXPECT_FALSE(ready(o, none)) << "N = 0 settles nothing";

    GroupObservation growing = o;
    // Only the newest three samples count: an older different size is ignored, but a new 21 breaks
    // the run.
    growing.clipSamples[1] = {Sample{10, t0}, Sample{20, t0}, Sample{20, t0}, Sample{20, t0}};
    EXPECT_TRUE(ready(growing)) << "only the newest three count";
    growing.clipSamples[1].append(Sample{21, t0});
    EXPECT_FALSE(ready(growing));
    GroupObservation touched = o;
    // Equal sizes are not enough: a different modification time, or only two samples, also fails.
    touched.clipSamples[0][1].modified += std::chrono::seconds(1);
    EXPECT_FALSE(ready(touched));
    GroupObservation short_ = o;
    short_.clipSamples[0].removeLast();
    EXPECT_FALSE(ready(short_));

    GroupObservation quiet = o;
    // The quiet time must reach the window; NaN fails every comparison, so it is never ready.
    quiet.quietElapsed = 44.999;
    EXPECT_FALSE(ready(quiet));
    quiet.quietElapsed = 45.0;
    EXPECT_TRUE(ready(quiet)) << "exactly the quiet window is enough";
    quiet.quietElapsed = std::nan("");
    EXPECT_FALSE(ready(quiet));

    // A group whose legacy fingerprint is in the exclusion set is skipped.
    const QString fingerprint = ProcessedGroupLedger::legacyFingerprint(o.group.clips);
    EXPECT_FALSE(ready(o, WatchFolderSettings::defaults(), {fingerprint}));

    EXPECT_FALSE(ready(GroupObservation{}));
}

TEST(WatchFolderReconciler, ReadyGroupsKeepTheirOrder) {
    GroupObservation a = settled(CameraFamily::dji, 1, {3});
    // b's last piece of 4 GB is above the DJI split, so only a and c are returned, in input order.
    GroupObservation b = settled(CameraFamily::dji, 4'000'000'000, {3});
    GroupObservation c = settled(CameraFamily::dji, 2, {3});
    const auto result =
        WatchFolderReconciler::readyGroups({a, b, c}, WatchFolderSettings::defaults(), {});
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result.at(0).id(), a.group.id());
    EXPECT_EQ(result.at(1).id(), c.group.id());
}

TEST(WatchFolderReconciler, ObservationOfSampledPieces) {
    // Indexes 1, 3, 3: the last piece is the first clip of index 3.
    const RecordGroup g = WatchTest::group({WatchTest::clip("/w/DJI_0001.MP4", 1),
                                            WatchTest::clip("/w/DJI_0003.MP4", 3),
                                            WatchTest::clip("/w/DJI_0003_B.MP4", 3)});
    QHash<QString, QList<Sample>> history{
        {"/w/DJI_0001.MP4", {Sample{5, t0}, Sample{10, t0}}},
        {"/w/DJI_0003.MP4", {Sample{30, t0}}},
    };
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    // The last change was 45,500 ms ago, giving 45.5 seconds of quiet.
    const auto o = WatchFolderReconciler::observe(g, history, now.addMSecs(-45'500), now);
    ASSERT_TRUE(o.has_value());
    // The last piece is the first clip of the highest index (30 bytes). The others use their
    // newest sample, and the unsampled DJI_0003_B counts as 0.
    EXPECT_EQ(o->lastSegmentBytes, 30);
    EXPECT_EQ(o->precedingSegmentBytes, (QList<qint64>{10, 0}));
    EXPECT_EQ(o->clipSamples.size(), 3);
    EXPECT_TRUE(o->clipSamples.at(2).isEmpty());
    EXPECT_DOUBLE_EQ(o->quietElapsed, 45.5);
    // Without a last-change time the quiet time is 0, and an empty group yields no observation.
    EXPECT_EQ(WatchFolderReconciler::observe(g, history, std::nullopt, now)->quietElapsed, 0.0);
    EXPECT_EQ(WatchFolderReconciler::observe(RecordGroup{}, history, std::nullopt, now),
              std::nullopt);
}
