/*
 * Pins the canonical encoding and digest of a watch-recording identity, checks which weak reasons
 * each incomplete or malformed clip raises, and checks how discovered clips become descriptors and
 * how existing jobs are matched as already queued. Most cases start from workedClip, a clip with
 * every fact filled in, change one fact, and compare the resulting bytes, digest or weak-reason
 * list. WatchRecordingIdentity derives the digest and weak reasons from a descriptor.
 * WatchIdentityRules builds descriptors from discovered clips and decides whether a recording is
 * already queued.
 */
#include "Watch/WatchRecordingIdentity.h"
#include "Core/ConversionJob.h"
#include "WatchTestSupport.h"

#include <gtest/gtest.h>

namespace {

using D = WatchRecordingDescriptor;
using R = WatchRecordingIdentity::WeakReason;

// The worked clip: every fact present, so a strong identity.
D::Clip workedClip() {
    // The values are positional in the Clip aggregate's declaration order. Any change here changes
    // the pinned bytes and digest below, so edit them together.
    return D::Clip{"dji",
                   "DJI_0001",
                   1,
                   std::nullopt,
                   std::nullopt,
                   42,
                   D::ExactDuration{3, 2},
                   "DCIM/100MEDIA/DJI_0001.MP4",
                   900};
}

// Wraps one clip in a single-clip descriptor, so a case can compare only the reported weak
// reasons, in the order the identity lists them.
QList<R> reasonsOf(const D::Clip& clip) {
    return WatchRecordingIdentity(D{{clip}}).weakReasons;
}

} // namespace

TEST(WatchRecordingIdentity, CanonicalBytesAndDigestsArePinned) {
    // A descriptor with no clips still encodes to a fixed, non-empty byte string, so its size and
    // bytes are pinned as well.
    const QByteArray empty = WatchRecordingIdentity::canonicalData(D{});
    EXPECT_EQ(empty.size(), 49);
    EXPECT_EQ(empty, QByteArray::fromHex("0000000000000017") + "Quorvel.watch-recording" +
                         QByteArray::fromHex("0000000000000001") + "2" +
                         QByteArray::fromHex("0000000000000001") + "0");
    const WatchRecordingIdentity none{D{}};
    // The digest is pinned as text; history keys are built from it, so a change in encoding or
    // hashing must show up as a failure here.
    EXPECT_EQ(none.digest, "91eb42eff8e2b52c0826d4785ecae6c9792ef0b830e04d85766fb8f0d2b8b656");
    // With no clips, emptyRecording is the only reason; none of the per-clip reasons are added.
    EXPECT_EQ(none.weakReasons, QList<R>{R::emptyRecording});

    const D worked{{workedClip()}};
    // Every fact of the worked clip is in these bytes, so reordering or re-encoding any single
    // fact breaks this expectation first.
    EXPECT_EQ(WatchRecordingIdentity::canonicalData(worked).toHex(),
              "000000000000001751756f7276656c2e77617463682d7265636f7264696e6700000000000000013200"
              "00000000000001310000000000000003646a690000000000000008444a495f303030310000000000000"
              "0013100000100000000000000023432010000000000000001330000000000000001320000000000000"
              "01a4443494d2f3130304d454449412f444a495f303030312e4d5034010000000000000003393030");
    const WatchRecordingIdentity identity{worked};
    EXPECT_EQ(identity.digest, "c76c98754b98fc28aa4919a30b9650b248f726824bd4c56a7a1e0c15b9f0c203");
    // historyKey is the digest with a version prefix, so a strong identity's key depends on
    // nothing but the digest.
    EXPECT_EQ(identity.historyKey(), "v2:" + identity.digest);
    EXPECT_FALSE(identity.isWeak());

    // Every fact takes part: an empty variant is not an absent one, and order counts.
    D::Clip emptyVariant = workedClip();
    // An explicitly empty variant is encoded differently from nullopt, so the digest must differ
    // from the worked one.
    emptyVariant.variant = QString("");
    EXPECT_NE(WatchRecordingIdentity(D{{emptyVariant}}).digest, identity.digest);
    D::Clip second = workedClip();
    // The second clip differs only in its index; swapping the two clips must change the digest
    // because clips are encoded in list order.
    second.index = 2;
    EXPECT_NE(WatchRecordingIdentity(D{{workedClip(), second}}).digest,
              WatchRecordingIdentity(D{{second, workedClip()}}).digest);
    // A negative capture time is written with its sign and is not weak.
    D::Clip before1970 = workedClip();
    // Five microseconds before the epoch: the encoding keeps the minus sign, and a negative time
    // alone raises no reason.
    before1970.captureMicroseconds = -5;
    EXPECT_TRUE(WatchRecordingIdentity::canonicalData(D{{before1970}}).contains("-5"));
    EXPECT_TRUE(reasonsOf(before1970).isEmpty());
}

TEST(WatchRecordingIdentity, WeakReasons) {
    struct Case {
        const char* name;
        std::function<void(D::Clip&)> change;
        QList<R> reasons;
    };
    // Builds a change that only replaces relativePath, so each path case differs from the worked
    // clip in that one fact.
    auto path = [](const char* p) {
        return [p](D::Clip& c) {
            c.relativePath = QString(p);
        };
    };
    // Doubled slashes, dot segments, a trailing slash, an empty path and an embedded NUL all make
    // the path invalid. A GoPro clip needs a recording number, and 0 counts as one. A family other
    // than these is unknown, and a settled size of 0 is accepted while a negative one counts as
    // missing.
    const Case cases[] = {
        {"a//b", path("a//b"), {R::invalidRelativePath}},
        {"./a", path("./a"), {R::invalidRelativePath}},
        {"a/../b", path("a/../b"), {R::invalidRelativePath}},
        {"a/", path("a/"), {R::invalidRelativePath}},
        {"empty path", path(""), {R::invalidRelativePath}},
        {"NUL",
         [](D::Clip& c) { c.relativePath = QString("a") + QChar(0) + "b"; },
         {R::invalidRelativePath}},
        {"GoPro without number",
         [](D::Clip& c) { c.cameraFamily = "goPro"; },
         {R::missingRecordingNumber}},
        {"GoPro numbered",
         [](D::Clip& c) {
             c.cameraFamily = "goPro";
             c.recordingNumber = 0;
         },
         {}},
        {"other family", [](D::Clip& c) { c.cameraFamily = "sony"; }, {R::unknownCameraFamily}},
        {"sampled at 0 bytes", [](D::Clip& c) { c.settledVideoBytes = 0; }, {}},
        {"negative size", [](D::Clip& c) { c.settledVideoBytes = -1; }, {R::missingSettledSize}},
        {"everything missing",
         [](D::Clip& c) { c = D::Clip{"x", "", -1, {}, {}, {}, {}, "", {}}; },
         {R::invalidClipName, R::invalidRelativePath, R::missingCaptureDate, R::missingDuration,
          R::missingSettledSize, R::unknownCameraFamily}},
    };
    // The "everything missing" case fixes the order of reasons: clip name, path, date, duration,
    // size, then family.
    for (const Case& c : cases) {
        D::Clip clip = workedClip();
        c.change(clip);
        // The case name is streamed into the failure message so a failing row can be identified.
        EXPECT_EQ(reasonsOf(clip), c.reasons) << c.name;
    }
    // Two clips lacking a date give the reason once.
    D::Clip undated = workedClip();
    undated.captureMicroseconds.reset();
    // Each reason appears at most once, even when several clips raise it.
    EXPECT_EQ(WatchRecordingIdentity(D{{undated, undated}}).weakReasons,
              QList<R>{R::missingCaptureDate});
}

TEST(WatchRecordingIdentity, DescriptorOfDiscoveredClips) {
    // The path holds a "./" segment, which must not survive into the relative path.
    DJIClip piece = WatchTest::clip("/media/card/DCIM/./100MEDIA/DJI_0001.MP4", 1);
    // 1'700'000'000'123 ms becomes 1'700'000'000'123'000 µs in the descriptor, that is
    // milliseconds times 1000.
    piece.creationDate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    // 600 over a timescale of 1200 is stored reduced to the exact fraction 1/2 second.
    piece.durationValue = 600;
    piece.durationTimescale = 1200;
    // Only the video file has a known size, 900 bytes. Any other path has no size.
    auto sizes = [](const QString& path) -> std::optional<qint64> {
        return path.endsWith("DJI_0001.MP4") ? std::optional<qint64>(900) : std::nullopt;
    };
    const D descriptor = WatchIdentityRules::makeDescriptor({piece}, "/media/card/", sizes);
    ASSERT_EQ(descriptor.clips.size(), 1);
    const D::Clip& clip = descriptor.clips.first();
    EXPECT_EQ(clip.relativePath, "DCIM/100MEDIA/DJI_0001.MP4");
    EXPECT_EQ(clip.captureMicroseconds, 1'700'000'000'123'000);
    EXPECT_EQ(clip.duration, (D::ExactDuration{1, 2}));
    EXPECT_EQ(clip.settledVideoBytes, 900);
    EXPECT_FALSE(WatchRecordingIdentity(descriptor).isWeak());

    DJIClip invalid = piece;
    // A zero timescale yields no duration at all rather than a fraction.
    invalid.durationTimescale = 0;
    EXPECT_EQ(WatchIdentityRules::descriptorClip(invalid, "/media/card/", {}).duration,
              std::nullopt);

    struct Case {
        QString root;
        QString relative;
    };
    // Neither root is a prefix the clip's path starts with ("/" becomes "//"). The path is written
    // as ".." plus the absolute path, and its doubled slash makes it invalid.
    const Case roots[] = {
        {"/media/other", "..//media/card/DCIM/100MEDIA/DJI_0001.MP4"},
        {"/", "..//media/card/DCIM/100MEDIA/DJI_0001.MP4"}, // the prefix is "//"
    };
    for (const Case& c : roots) {
        const D outside = WatchIdentityRules::makeDescriptor({piece}, c.root, sizes);
        EXPECT_EQ(outside.clips.first().relativePath, c.relative) << c.root.toStdString();
        EXPECT_EQ(WatchRecordingIdentity(outside).weakReasons, QList<R>{R::invalidRelativePath});
    }
}

TEST(WatchRecordingIdentity, AlreadyQueued) {
    const QUuid entry = QUuid::createUuid();
    const QString root = "/media/card";
    const QList<DJIClip> clips{WatchTest::clip("/media/card/DJI_0001.MP4", 1),
                               WatchTest::clip("/media/card/DJI_0002.MP4", 2)};
    const D descriptor{{workedClip()}};
    const WatchRecordingIdentity identity{descriptor};

    // Jobs built here carry a snapshot with the same descriptor as identity, so they match on
    // identity. Owner, source and status vary by case. watchAdmissionPending is set only when
    // asked and is otherwise left unset.
    auto watchJob = [&](JobStatus status, QUuid owner, QString source, bool pending) {
        ConversionJob job;
        job.status = std::move(status);
        job.sourceFolderPathString = std::move(source);
        job.watchIdentitySnapshot = WatchIdentitySnapshot{2, owner, "ns", descriptor};
        if (pending) {
            job.watchAdmissionPending = true;
        }
        return job;
    };
    ConversionJob manual;
    // A main-window job without a snapshot; its first clip names DJI_0002 under the root through a
    // "./" segment.
    manual.clips = {WatchTest::clip("/media/card/./DJI_0002.MP4", 2),
                    WatchTest::clip("/elsewhere/x.MP4", 1)};

    struct Case {
        const char* name;
        ConversionJob job;
        bool queued;
    };
    const QUuid other = QUuid::createUuid();
    // Pending, failed and cancelled-but-awaiting-admission jobs of this entry count, while
    // completed and plainly cancelled ones do not. Another entry's job counts only when its source
    // is this root, trailing slash aside. A manual job counts when it shares one of the clips'
    // files.
    const Case cases[] = {
        {"same folder, pending", watchJob(JobStatus::pending(), entry, "/x", false), true},
        {"completed", watchJob(JobStatus::completed(), entry, "/x", false), false},
        {"cancelled", watchJob(JobStatus::cancelled(), entry, "/x", false), false},
        {"cancelled awaiting admission", watchJob(JobStatus::cancelled(), entry, "/x", true), true},
        {"failed", watchJob(JobStatus::failed("x"), entry, "/x", false), true},
        {"other folder, other source", watchJob(JobStatus::pending(), other, "/x", false), false},
        {"other folder, this root", watchJob(JobStatus::pending(), other, "/media/card/", false),
         true},
        {"main-window job sharing one file", manual, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WatchIdentityRules::isAlreadyQueued({c.job}, clips, identity, root, entry),
                  c.queued)
            << c.name;
    }
    // An empty descriptor's identity differs from the job's snapshot, so even this entry's pending
    // job does not match.
    const WatchRecordingIdentity otherIdentity{D{}};
    EXPECT_FALSE(WatchIdentityRules::isAlreadyQueued(
        {watchJob(JobStatus::pending(), entry, "/x", false)}, clips, otherIdentity, root, entry));
}
