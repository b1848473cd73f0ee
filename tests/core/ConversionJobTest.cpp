/*
 * Tests ConversionJob and its parts, JobStatus and ConversionSettings, for their JSON stored form
 * and their run-time queries. fullJob fills every stored field and several run-time ones. The JSON
 * tests write it with toJson, pass it through reparse and read it back with fromJson, whose
 * Decoded result is examined with ok(), value() and error(). everyReplacement drives a sweep that
 * puts wrongly typed values at every place in that tree. The remaining tests use real files in
 * temporary directories for source-change detection by identity and size, bookmark resolution, and
 * output paths.
 */
#include "Core/ConversionJob.h"

#include "Platform/Bookmark.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include <unistd.h>

namespace {

// Serialises to JSON text and parses it back, so the reader gets what a saved queue file would
// give it rather than the in-memory QJsonValues.
QJsonObject reparse(const QJsonObject& object) {
    return QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
}

// Invalid JSON or a top-level array gives an empty object here.
QJsonObject parse(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The stem is the file name up to its last dot. The rate text goes into the video stream
// parameters. Passing std::nullopt leaves streamInfo unset, which the frame-count cases use for a
// clip of unknown rate.
DJIClip clip(QString path, qint64 value, qint32 timescale,
             std::optional<QString> rate = QString("25/1")) {
    DJIClip c;
    c.id = QUuid::createUuid();
    c.videoFilePath = path;
    c.stem = QFileInfo(path).completeBaseName();
    c.durationValue = value;
    c.durationTimescale = timescale;
    if (rate) {
        c.streamInfo = StreamParameterGuard::SegmentStreamInfo{
            {"h264", 1920, 1080, "yuv420p", *rate, "1/12800", std::nullopt},
            std::nullopt,
            {},
            {},
            {}};
    }
    return c;
}

// WriteOnly truncates, so calling this on an existing file replaces its contents, and the file
// closes when QFile leaves scope. A failed ASSERT_TRUE here returns only from this void helper,
// not from the calling test.
void touch(const QString& path, const QByteArray& bytes = "data") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A job with every stored field present, as a watch folder admits one.
ConversionJob fullJob() {
    // The default constructor already gives the job a fresh non-null id, so id is not set here.
    ConversionJob job;
    job.folderName = "100MEDIA";
    job.sourceFolderPathString = "/media/me/CARD/DCIM/100MEDIA";
    job.clips = {clip("/media/me/CARD/DCIM/100MEDIA/DJI_0001.MP4", 1001, 30000),
                 clip("/media/me/CARD/DCIM/100MEDIA/DJI_0002.MP4", 36000, 600)};
    job.settings.outputDirectoryPath = "/home/me/Out";
    job.settings.outputFilename = "Flight";
    job.settings.outputContainer = ConversionSettings::OutputContainer::mov;
    job.settings.dateOverride = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    job.destinationPathString = "/home/me/Out/Flight.mov";
    job.createdAt = QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC);
    job.status = JobStatus::failed("ffmpeg exited with code 1");
    job.progress = 0.5;
    job.startedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 35, 0), Qt::UTC);
    // The explicit length of 8 keeps the leading NUL byte, which a plain C-string constructor
    // would stop at, so the Base64 stored form is exercised with binary data.
    job.sourceBookmarkData = QByteArray("\x00\x01source", 8);
    job.outputBookmarkData = QByteArray("output");
    // The version number matters: a snapshot with version 1 is one of the rejected cases in
    // AnyFaultInsideFailsTheWholeJob.
    job.watchIdentitySnapshot = WatchIdentitySnapshot{
        2, QUuid::createUuid(), "ns",
        WatchRecordingDescriptor{{WatchRecordingDescriptor::Clip{
            "dji", "DJI_0001", 1, std::nullopt, std::nullopt, 42,
            WatchRecordingDescriptor::ExactDuration{3, 2}, "DCIM/DJI_0001.MP4", 900}}}};
    job.watchAdmissionPending = true;
    job.watchAdmissionRequiresStart = false;
    job.watchAdmissionError = "Folder was unmounted";
    job.appliedTimecode = "12:34:56:00";
    job.verificationStatus = VerificationStatus::warning("1 warning");
    // The mode is written as capitalised "Quick" because a lower-case mode is rejected by the
    // reader, as a case below shows.
    job.verificationResult =
        VerificationResult::fromJson(
            parse(
                R"({"fileURL":"file:///home/me/Out/Flight.mov","passed":true,"mode":"Quick",
                               "duration":3,"containerValid":true,"verifiedAt":"2024-05-01T13:00:00Z"})"))
            .value();
    job.sourceTargetResult =
        SourceTargetResult{SourceTargetResult::Tier::fast,
                           {VerificationCheck{VerificationCheck::Kind::avDrift,
                                              CheckSeverity::warning, "A/V", "40 ms"}},
                           QDateTime(QDate(2024, 5, 1), QTime(13, 0), Qt::UTC),
                           2.5};
    job.verificationProgress = 1;
    job.actualOutputPathStrings = {"/home/me/Out/Flight.mov", "/home/me/Out/Flight.SRT"};
    // Run-time fields, never stored.
    job.timecodeStringOverride = "01:00:00:00";
    job.isDeepVerifying = true;
    job.isFinishing = true;
    // An identity put here must not survive a round trip; the reread job is expected to have none.
    job.sourceIdentities.insert("/x", SourceIdentity{FileIdentity{1, 2}, {}});
    return job;
}

} // namespace

TEST(ConversionJobJson, RoundTripsEveryStoredFieldAndNoRunTimeOne) {
    const ConversionJob job = fullJob();
    const QJsonObject written = job.toJson();
    for (const char* key :
         {"timecodeStringOverride", "isDeepVerifying", "isFinishing", "sourceIdentities"}) {
        EXPECT_FALSE(written.contains(key)) << key;
    }
    // 22 keys are the 12 required keys listed in EveryRequiredKeyIsRequired plus the 10 optional
    // ones, all present because fullJob sets every stored field.
    EXPECT_EQ(written.size(), 22);
    // Dates are written as UTC ISO 8601 with a trailing Z; a date without a zone is rejected on
    // read.
    EXPECT_EQ(written.value("createdAt").toString(), "2024-05-01T12:34:56Z");
    EXPECT_EQ(written.value("sourceBookmarkData").toString(), "AAFzb3VyY2U=");
    EXPECT_EQ(written.value("id").toString(), JsonForm::uuidText(job.id));

    const auto reread = ConversionJob::fromJson(reparse(written));
    ASSERT_TRUE(reread.ok()) << reread.error().message.toStdString();
    const ConversionJob& back = reread.value();
    // Equal rewritten JSON shows that one read-and-write cycle loses or alters no stored field.
    // The field checks that follow compare nested types by their own equality.
    EXPECT_EQ(back.toJson(), written);
    EXPECT_EQ(back.id, job.id);
    EXPECT_EQ(back.clips, job.clips);
    EXPECT_EQ(back.settings, job.settings);
    EXPECT_EQ(back.status, job.status);
    EXPECT_EQ(back.watchIdentitySnapshot, job.watchIdentitySnapshot);
    EXPECT_EQ(back.sourceTargetResult, job.sourceTargetResult);
    EXPECT_EQ(back.sourceBookmarkData, job.sourceBookmarkData);
    EXPECT_EQ(back.timecodeStringOverride, std::nullopt);
    EXPECT_FALSE(back.isDeepVerifying);
    EXPECT_FALSE(back.isFinishing);
    EXPECT_TRUE(back.sourceIdentities.isEmpty());
}

// Optional fields left unset are omitted, not written as null. The key list comes out sorted
// because QJsonObject keeps its keys in sorted order.
TEST(ConversionJobJson, NewJobWritesOnlyRequiredKeys) {
    ConversionJob job;
    EXPECT_FALSE(job.id.isNull());
    EXPECT_EQ(job.status, JobStatus::pending());
    EXPECT_EQ(job.verificationStatus, VerificationStatus::unverified());
    const QJsonObject written = job.toJson();
    EXPECT_EQ(written.keys(),
              (QStringList{"actualOutputPathStrings", "clips", "createdAt", "destinationPathString",
                           "folderName", "id", "progress", "settings", "sourceFolderPathString",
                           "status", "verificationProgress", "verificationStatus"}));
    // dateOverride is absent from the settings keys because a fresh job leaves it unset.
    EXPECT_EQ(written.value("settings").toObject().keys(),
              (QStringList{"deleteOriginalsAfterVerify", "fixCreationDate", "outputContainer",
                           "outputFilename", "preserveTimecode", "reEncodeOnMismatch", "stitchSRT",
                           "useFolderNameAsFilename"}));
    EXPECT_TRUE(ConversionJob::fromJson(reparse(written)).ok());

    // A number JSON cannot hold must not make the whole queue file unreadable.
    job.progress = std::nan("");
    // Only a successful read is required here, not that the NaN value is kept.
    EXPECT_TRUE(ConversionJob::fromJson(reparse(job.toJson())).ok());
}

// Each of the 12 required keys, removed or set to null, must fail the read. Each of the 10
// optional keys, null or absent, must still read. A null therefore counts as missing for a
// required key and as absent for an optional one.
TEST(ConversionJobJson, EveryRequiredKeyIsRequired) {
    const QJsonObject complete = fullJob().toJson();
    for (const char* key :
         {"id", "folderName", "sourceFolderPathString", "clips", "settings",
          "destinationPathString", "createdAt", "status", "progress", "verificationStatus",
          "verificationProgress", "actualOutputPathStrings"}) {
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_FALSE(ConversionJob::fromJson(missing).ok()) << key;
        QJsonObject null = complete;
        null.insert(key, QJsonValue::Null);
        EXPECT_FALSE(ConversionJob::fromJson(null).ok()) << key;
    }
    for (const char* key :
         {"startedAt", "sourceBookmarkData", "outputBookmarkData", "watchIdentitySnapshot",
          "watchAdmissionPending", "watchAdmissionRequiresStart", "watchAdmissionError",
          "verificationResult", "sourceTargetResult", "appliedTimecode"}) {
        QJsonObject null = complete;
        null.insert(key, QJsonValue::Null);
        EXPECT_TRUE(ConversionJob::fromJson(null).ok()) << key;
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_TRUE(ConversionJob::fromJson(missing).ok()) << key;
    }
}

// Each case changes one thing in an otherwise valid job. The reader must reject the whole job
// rather than skip or default the faulty part.
TEST(ConversionJobJson, AnyFaultInsideFailsTheWholeJob) {
    const QJsonObject complete = fullJob().toJson();
    // with copies the complete job and sets one top-level key. nested copies the object under key,
    // sets inner inside it, and puts the result back through with.
    auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject changed = complete;
        changed.insert(key, value);
        return changed;
    };
    auto nested = [&](const char* key, const char* inner, const QJsonValue& value) {
        QJsonObject object = complete.value(key).toObject();
        object.insert(inner, value);
        return with(key, object);
    };
    // Only the second clip loses its key, so a fault past the first array element must still fail
    // the job.
    QJsonArray badClips = complete.value("clips").toArray();
    QJsonObject badClip = badClips.at(1).toObject();
    badClip.remove("durationTimescale");
    badClips.replace(1, badClip);

    const std::pair<const char*, QJsonObject> cases[] = {
        {"clip missing a key", with("clips", badClips)},
        {"clip not an object", with("clips", QJsonArray{1})},
        {"clips not an array", with("clips", QJsonObject{})},
        {"output path not text", with("actualOutputPathStrings", QJsonArray{1})},
        {"lower-case container", nested("settings", "outputContainer", "mp4")},
        {"settings without stitchSRT",
         [&] {
             QJsonObject settings = complete.value("settings").toObject();
             settings.remove("stitchSRT");
             return with("settings", settings);
         }()},
        {"failed without message", with("status", QJsonObject{{"type", "failed"}})},
        {"snapshot of another version", nested("watchIdentitySnapshot", "version", 1)},
        {"snapshot with a malformed descriptor",
         nested("watchIdentitySnapshot", "descriptor", QJsonObject{})},
        {"older record with lower-case mode", nested("verificationResult", "mode", "quick")},
        {"verification result without tier",
         [&] {
             QJsonObject result = complete.value("sourceTargetResult").toObject();
             result.remove("tier");
             return with("sourceTargetResult", result);
         }()},
        {"bookmark not Base64", with("sourceBookmarkData", "not base64!")},
        {"pending flag as text", with("watchAdmissionPending", "true")},
        {"progress as text", with("progress", "0.5")},
        {"createdAt with no zone", with("createdAt", "2024-05-01T12:34:56")},
        {"id not a UUID", with("id", "job-1")},
    };
    for (const auto& [what, object] : cases) {
        EXPECT_FALSE(ConversionJob::fromJson(object).ok()) << what;
    }
}

namespace {

// Every place in a JSON tree with its value replaced by `replacement`.
void everyReplacement(const QJsonValue& value, const QJsonValue& replacement,
                      const std::function<void(const QJsonValue&)>& visit,
                      const std::function<QJsonValue(const QJsonValue&)>& rebuild) {
    // Walks the tree depth-first. For each object member or array element it calls visit with the
    // whole root rebuilt with that one place set to replacement, then recurses into the original
    // child. rebuild is the chain back to the root: each level's put copies its container, sets
    // the child and hands the result to the enclosing rebuild. The outermost call therefore passes
    // the identity function.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            // put captures object, key and rebuild by reference. They are still alive when put
            // runs, because put is used only within this iteration, including inside the recursive
            // call.
            auto put = [&](const QJsonValue& inner) {
                QJsonObject changed = object;
                changed.insert(key, inner);
                return rebuild(changed);
            };
            // The place itself is replaced before its children. For {"a":{"b":1}}, visit first
            // sees the root with a replaced, then with a.b replaced.
            visit(put(replacement));
            everyReplacement(it.value(), replacement, visit, put);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto put = [&](const QJsonValue& inner) {
                QJsonArray changed = array;
                changed.replace(i, inner);
                return rebuild(changed);
            };
            visit(put(replacement));
            everyReplacement(array.at(i), replacement, visit, put);
        }
    }
}

} // namespace

// Tries seven replacement values of different JSON types at every place in fullJob's JSON. The
// reader may reject any of them but must not crash, and anything it accepts must write back to
// JSON that it accepts again.
TEST(ConversionJobJson, WronglyTypedValuesAnywhereNeverCrashTheReader) {
    const QJsonObject complete = fullJob().toJson();
    int read = 0;
    for (const QJsonValue& replacement :
         {QJsonValue(QJsonValue::Null), QJsonValue("x"), QJsonValue(-1.5), QJsonValue(true),
          QJsonValue(QJsonArray{}), QJsonValue(QJsonObject{}), QJsonValue(1e300)}) {
        everyReplacement(
            complete, replacement,
            [&](const QJsonValue& changed) {
                const auto decoded = ConversionJob::fromJson(changed.toObject());
                // Whatever reads must write back to something that reads again.
                if (decoded.ok()) {
                    EXPECT_TRUE(ConversionJob::fromJson(reparse(decoded.value().toJson())).ok());
                }
                ++read;
            },
            [](const QJsonValue& v) { return v; });
    }
    // The floor shows the walk reached nested places. Seven replacements over the 22 top-level
    // keys alone would give only 154 visits.
    EXPECT_GT(read, 500);
}

TEST(JobStatus, StoredFormAndTolerantType) {
    for (const JobStatus& status :
         {JobStatus::pending(), JobStatus::preparing(), JobStatus::active(), JobStatus::completed(),
          JobStatus::cancelled(), JobStatus::failed("boom")}) {
        EXPECT_EQ(JobStatus::fromJson(reparse(status.toJson())).value(), status);
    }
    // Only failed carries an errorMessage; the other statuses store just their type.
    EXPECT_EQ(JobStatus::cancelled().toJson(), (QJsonObject{{"type", "cancelled"}}));
    EXPECT_NE(JobStatus::failed("a"), JobStatus::failed("b"));

    struct Case {
        QString json;
        std::optional<JobStatus> expected;
    };
    // An unknown or differently cased type falls back to pending rather than failing. An
    // errorMessage on a non-failed type is ignored even when it is not text. A failed status,
    // however, needs a string message, and the type itself must be a string.
    const Case cases[] = {
        {R"({"type":"Failed","errorMessage":"x"})", JobStatus::pending()},
        {R"({"type":"paused"})", JobStatus::pending()},
        {R"({"type":"completed","errorMessage":5})", JobStatus::completed()},
        {R"({"type":"failed"})", std::nullopt},
        {R"({"type":"failed","errorMessage":false})", std::nullopt},
        {R"({"type":null})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = JobStatus::fromJson(parse(c.json));
        ASSERT_EQ(decoded.ok(), c.expected.has_value()) << c.json.toStdString();
        if (c.expected) {
            EXPECT_EQ(decoded.value(), *c.expected) << c.json.toStdString();
        }
    }
}

TEST(ConversionSettings, DefaultsAndContainerTexts) {
    const ConversionSettings defaults;
    EXPECT_EQ(defaults.outputContainer, ConversionSettings::OutputContainer::mp4);
    EXPECT_TRUE(defaults.preserveTimecode && defaults.fixCreationDate && defaults.stitchSRT);
    EXPECT_FALSE(defaults.useFolderNameAsFilename || defaults.reEncodeOnMismatch ||
                 defaults.deleteOriginalsAfterVerify);
    // containerFromText accepts only the stored upper-case form, while containerExtension gives
    // the lower-case file extension.
    EXPECT_EQ(ConversionSettings::containerFromText("MOV"),
              ConversionSettings::OutputContainer::mov);
    EXPECT_EQ(ConversionSettings::containerFromText("mov"), std::nullopt);
    EXPECT_EQ(ConversionSettings::containerExtension(ConversionSettings::OutputContainer::mov),
              "mov");

    // An unset dateOverride is left out of the JSON and reads back as the same defaults.
    QJsonObject withoutDate = defaults.toJson();
    EXPECT_FALSE(withoutDate.contains("dateOverride"));
    EXPECT_EQ(ConversionSettings::fromJson(withoutDate).value(), defaults);
}

TEST(ConversionJob, OutputFileName) {
    struct Case {
        QString destination, outputFilename, folderName;
        ConversionSettings::OutputContainer container;
        QString expected;
    };
    using C = ConversionSettings::OutputContainer;
    // Expected results: when the destination's extension matches the container regardless of case,
    // the destination's file name is kept. Otherwise the name is outputFilename, or folderName
    // when that is empty, plus the container's extension. An empty destination also falls back to
    // folderName.
    const Case cases[] = {
        {"/out/Clip.MP4", "Typed", "Folder", C::mp4, "Clip.MP4"},
        {"/out/Clip.MP4", "Typed", "Folder", C::mov, "Typed.mov"},
        {"/out/Clip.MP4", "", "Folder", C::mov, "Folder.mov"},
        {"/out/Clip.mov", "", "Folder", C::mov, "Clip.mov"},
        {"", "", "Folder", C::mp4, "Folder.mp4"},
    };
    for (const Case& c : cases) {
        ConversionJob job;
        job.destinationPathString = c.destination;
        job.settings.outputFilename = c.outputFilename;
        job.folderName = c.folderName;
        job.settings.outputContainer = c.container;
        EXPECT_EQ(job.outputFileName(), c.expected) << c.destination.toStdString();
    }
}

TEST(ConversionJob, DurationAndExpectedFrames) {
    struct Case {
        QList<DJIClip> clips;
        double seconds;
        std::optional<qint64> frames;
    };
    // A clip with timescale 0 adds nothing: {1,2} with {10,0} still gives 0.5 s and 13 frames. A
    // clip without stream info, or with a zero or negative rate, leaves the count absent even
    // beside a known clip, and no clips give 0 s and no count. In the 30000/1001 case, 60.0333 s
    // is about 1799.2 frames, which rounds to 1799.
    const Case cases[] = {
        {{}, 0, std::nullopt},
        {{clip("/a", 1, 2)}, 0.5, 13}, // 12.5 frames round away from zero
        {{clip("/a", 1, 2), clip("/b", 10, 0)}, 0.5, 13},
        {{clip("/a", 1, 2), clip("/b", 1, 1, std::nullopt)}, 1.5, std::nullopt},
        {{clip("/a", 1, 1, QString("0/0"))}, 1, std::nullopt},
        {{clip("/a", 1, 1, QString("-25/1"))}, 1, std::nullopt},
        {{clip("/a", 1001, 30000, QString("30000/1001")), clip("/b", 60, 1, QString("30000/1001"))},
         1001.0 / 30000 + 60,
         1 + 1798},
        {{clip("/a", std::numeric_limits<qint64>::max(), 1)},
         9.223372036854775807e18,
         std::nullopt},
    };
    // In the last case the duration is about 9.2e18 s, so its frame count at 25 per second would
    // not fit in qint64; the count is absent rather than wrapped.
    for (const Case& c : cases) {
        ConversionJob job;
        job.clips = c.clips;
        EXPECT_DOUBLE_EQ(job.totalDuration(), c.seconds);
        EXPECT_EQ(job.expectedFrameCount(), c.frames) << c.seconds;
    }
}

// captureSourceIdentities records an identity for each clip path that can be examined.
// firstChangedSource later returns the file name, not the path, of the first clip whose file is
// gone or has another identity, or nullopt when none has changed.
TEST(ConversionJob, ChangedSourcesAreFoundByIdentity) {
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath("kept/sub"));
    for (const char* name :
         {"replaced.MP4", "deleted.MP4", "kept/sub/loop.MP4", "same.MP4", "notdir/x.MP4"}) {
        // The notdir folder must exist before touch can create x.MP4 inside it.
        if (QString(name).startsWith("notdir")) {
            ASSERT_TRUE(QDir(root).mkpath("notdir"));
        }
        touch(root + "/" + name);
    }
    ConversionJob job;
    auto sourceJob = [&](const QStringList& names) {
        job.clips.clear();
        for (const QString& name : names) {
            job.clips.append(clip(root + "/" + name, 1, 1));
        }
        job.captureSourceIdentities();
    };

    sourceJob({"same.MP4", "replaced.MP4"});
    EXPECT_EQ(job.sourceIdentities.size(), 2);
    EXPECT_EQ(job.firstChangedSource(), std::nullopt);
    // Replaced by a copy under the same name: a new inode.
    ASSERT_TRUE(QFile::copy(root + "/replaced.MP4", root + "/copy.tmp"));
    ASSERT_TRUE(QFile::remove(root + "/replaced.MP4"));
    ASSERT_TRUE(QFile::rename(root + "/copy.tmp", root + "/replaced.MP4"));
    EXPECT_EQ(job.firstChangedSource(), "replaced.MP4");

    // A job read back from the file carries no identities and passes.
    EXPECT_EQ(ConversionJob::fromJson(reparse(job.toJson())).value().firstChangedSource(),
              std::nullopt);

    sourceJob({"same.MP4", "deleted.MP4"});
    ASSERT_TRUE(QFile::remove(root + "/deleted.MP4"));
    EXPECT_EQ(job.firstChangedSource(), "deleted.MP4");

    // A folder replaced by a file: ENOTDIR counts as gone.
    sourceJob({"notdir/x.MP4"});
    ASSERT_TRUE(QDir(root + "/notdir").removeRecursively());
    // With notdir now a regular file, looking up notdir/x.MP4 fails with ENOTDIR.
    touch(root + "/notdir");
    EXPECT_EQ(job.firstChangedSource(), "x.MP4");

    // A path that can no longer be examined for another reason (here a loop of
    // links) is not reported.
    sourceJob({"kept/sub/loop.MP4"});
    // Moving sub away and creating a link named sub that points at itself makes looking up
    // kept/sub/loop.MP4 fail with a link loop instead of not-found.
    ASSERT_TRUE(QDir(root).rename("kept/sub", "kept/moved"));
    ASSERT_EQ(::symlink((root + "/kept/sub").toLocal8Bit().constData(),
                        (root + "/kept/sub").toLocal8Bit().constData()),
              0);
    EXPECT_EQ(job.firstChangedSource(), std::nullopt);

    // A file that could not be examined at capture gets no identity.
    sourceJob({"never-there.MP4"});
    EXPECT_TRUE(job.sourceIdentities.isEmpty());
}

// Besides the inode, the identity catches changes to the same file: new contents and size, a grown
// size, or a modification time one nanosecond later. After a JSON round trip, the size recorded at
// capture is what remains to compare against.
TEST(ConversionJob, ASourceChangedInPlaceIsFound) {
    QTemporaryDir dir;
    const QString path = dir.filePath("DJI_0001.MP4");
    touch(path);
    ASSERT_TRUE(QFile::resize(path, 1000));
    auto queued = [&] {
        ConversionJob job;
        job.clips = {clip(path, 1, 1)};
        job.captureSourceIdentities();
        return job;
    };
    auto setModified = [&](qint64 nanoseconds) {
        // utimensat takes the access time first, then the modification time. UTIME_OMIT leaves the
        // access time alone, and the modification time is set to a fixed second plus the given
        // nanoseconds, so a 1 ns step is the only difference.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, long(nanoseconds)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    setModified(0);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        // Same inode, other bytes and size: a piece copied over in place.
        {"overwritten",
         [&] {
             touch(path, "other footage");
         }},
        {"grown",
         [&] {
             ASSERT_TRUE(QFile::resize(path, 1001));
         }},
        // Only the modification time, by one nanosecond.
        {"touched",
         [&] {
             setModified(1);
         }},
    };
    // Each case resets the file to 1000 bytes and zero nanoseconds, then queues a fresh job so
    // identities are captured against that state before the change is applied.
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::resize(path, 1000));
        setModified(0);
        ConversionJob job = queued();
        // The helper clip() leaves recordedFileSize unset, so this value comes from
        // captureSourceIdentities.
        EXPECT_EQ(job.clips.first().recordedFileSize, 1000) << c.name;
        EXPECT_EQ(job.firstChangedSource(), std::nullopt) << c.name;
        c.change();
        EXPECT_EQ(job.firstChangedSource(), "DJI_0001.MP4") << c.name;
    }

    // Restored from the file: no identities, but the size recorded at scan.
    ASSERT_TRUE(QFile::resize(path, 1000));
    // Identities are dropped through JSON but recordedFileSize survives, so afterwards only a size
    // change, here from 1000 to 999 bytes, is detected.
    const ConversionJob restored = ConversionJob::fromJson(reparse(queued().toJson())).value();
    EXPECT_TRUE(restored.sourceIdentities.isEmpty());
    EXPECT_EQ(restored.firstChangedSource(), std::nullopt);
    ASSERT_TRUE(QFile::resize(path, 999));
    EXPECT_EQ(restored.firstChangedSource(), "DJI_0001.MP4");
    // A clip with no recorded size (an older queue file) has nothing to compare.
    ConversionJob older = restored;
    older.clips.first().recordedFileSize.reset();
    EXPECT_EQ(older.firstChangedSource(), std::nullopt);
}

// Without a bookmark, resolvedSourceFolderURL returns the stored source path and
// resolvedOutputFolderURL returns the destination's folder. With a bookmark they resolve it, and
// source resolution rewrites sourceFolderPathString to the resolved path. A stale bookmark is
// replaced with fresh data, and one that cannot be resolved gives nullopt and leaves the job
// unchanged.
TEST(ConversionJob, FolderBookmarksResolveRenewAndFail) {
    QTemporaryDir dir;
    const QString source = QDir(dir.path()).canonicalPath() + "/source";
    ASSERT_TRUE(QDir().mkpath(source));

    ConversionJob job;
    job.destinationPathString = "/home/me/Out/Flight.mp4";
    EXPECT_EQ(job.resolvedOutputFolderURL(), QUrl::fromLocalFile("/home/me/Out"));
    job.sourceFolderPathString = "/somewhere/else";
    EXPECT_EQ(job.resolvedSourceFolderURL(), QUrl::fromLocalFile("/somewhere/else"));

    job.sourceBookmarkData = Bookmark::createData(source);
    ASSERT_FALSE(job.sourceBookmarkData->isEmpty());
    const QByteArray original = *job.sourceBookmarkData;
    EXPECT_EQ(job.resolvedSourceFolderURL(), QUrl::fromLocalFile(source));
    EXPECT_EQ(job.sourceFolderPathString, source); // rewritten though not stale
    EXPECT_EQ(*job.sourceBookmarkData, original);

    // Re-created under the same path: stale, and renewed.
    // (The replacement is made before the original goes, so it gets another inode.)
    ASSERT_TRUE(QDir().mkpath(source + ".new"));
    ASSERT_TRUE(QDir(source).removeRecursively());
    ASSERT_TRUE(QDir().rename(source + ".new", source));
    // The source's original bookmark serves as the output bookmark, so output resolution meets the
    // re-created folder. Unlike the source path, destinationPathString is not rewritten.
    job.outputBookmarkData = original;
    job.destinationPathString = "/unchanged/Flight.mp4";
    EXPECT_EQ(job.resolvedOutputFolderURL(), QUrl::fromLocalFile(source));
    EXPECT_NE(*job.outputBookmarkData, original);
    EXPECT_EQ(job.destinationPathString, "/unchanged/Flight.mp4");
    // A second resolution still finds the folder, so the renewed bookmark data is usable.
    EXPECT_EQ(job.resolvedOutputFolderURL(), QUrl::fromLocalFile(source));

    // Gone: nothing, and the job is left as it was.
    ASSERT_TRUE(QDir(source).removeRecursively());
    job.sourceFolderPathString = "/kept";
    const QByteArray before = *job.sourceBookmarkData;
    EXPECT_EQ(job.resolvedSourceFolderURL(), std::nullopt);
    EXPECT_EQ(job.sourceFolderPathString, "/kept");
    EXPECT_EQ(*job.sourceBookmarkData, before);
    // Data that is not a bookmark at all also gives nullopt.
    job.sourceBookmarkData = QByteArray("garbage");
    EXPECT_EQ(job.resolvedSourceFolderURL(), std::nullopt);
}

// setActualOutputURLs stores local file paths in actualOutputPathStrings, and actualOutputURLs
// converts them back. A space stays a plain space in the stored path.
TEST(ConversionJob, OutputUrlsMirrorTheStoredPaths) {
    ConversionJob job;
    EXPECT_TRUE(job.actualOutputURLs().isEmpty());
    job.setActualOutputURLs(
        {QUrl::fromLocalFile("/out/A B.mp4"), QUrl::fromLocalFile("/out/A B.SRT")});
    EXPECT_EQ(job.actualOutputPathStrings, (QStringList{"/out/A B.mp4", "/out/A B.SRT"}));
    EXPECT_EQ(job.actualOutputURLs().at(0).toLocalFile(), "/out/A B.mp4");
}
