/*
 * Tests how a watch-folder review record is titled, summarised and keyed for history. Records are
 * built from clips with matching descriptor entries.
 */
#include "Views/Models/ReviewRecordPresenter.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Record = WatchFolderCoordinator::ReviewRecord;

DJIClip clip(const QString& stem, std::optional<QDateTime> created) {
    DJIClip c;
    c.stem = stem;
    c.videoFilePath = "/card/" + stem + ".MP4";
    c.creationDate = std::move(created);
    return c;
}

// The descriptor mirrors each clip's stem, so records with different stems differ in identity, as
// the last assertion checks.
Record record(QList<DJIClip> clips) {
    Record r;
    r.group.clips = std::move(clips);
    for (const DJIClip& c : r.group.clips) {
        WatchRecordingDescriptor::Clip d;
        d.cameraFamily = "dji";
        d.stem = c.stem;
        d.relativePath = c.stem + ".MP4";
        r.descriptor.clips.append(d);
    }
    r.reason = "Weak identity: missingCaptureDate";
    return r;
}

TEST(ReviewRecordPresenter, TitleSummaryAndKey) {
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime when(QDate(2024, 3, 15), QTime(14, 30), Qt::UTC);
    // The expected date uses local time in the locale's short format, so the case holds in any
    // machine time zone.
    const QString date = locale.toString(when.toLocalTime(), QLocale::ShortFormat);
    struct Case {
        const char* name;
        Record record;
        QString title;
        QString summary;
    };
    // The title is the first clip's stem as it stands, markup included, or Recording with no
    // clips. The summary reads only the first clip's date, so an undated first clip hides the
    // second's. The clip count is never pluralised.
    const Case cases[] = {
        {"no clips", record({}), "Recording", "0 clips \u00B7 Capture date unavailable"},
        {"one clip", record({clip("DJI_0001", when)}), "DJI_0001", "1 clips \u00B7 " + date},
        {"first clip undated",
         record({clip("<b>DJI_0002</b>", std::nullopt), clip("DJI_0003", when)}), "<b>DJI_0002</b>",
         "2 clips \u00B7 Capture date unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReviewRecordPresenter::title(c.record), c.title);
        EXPECT_EQ(ReviewRecordPresenter::summary(c.record, locale), c.summary);
    }

    const Record r = record({clip("DJI_0001", when)});
    const QString key = ReviewRecordPresenter::historyKey(r);
    // The key is v2: plus 64 lowercase hex digits and equals the record's id. It changes with a
    // clip's stem.
    EXPECT_TRUE(QRegularExpression("^v2:[0-9a-f]{64}$").match(key).hasMatch()) << key.toStdString();
    EXPECT_EQ(key, r.id());
    EXPECT_NE(key, ReviewRecordPresenter::historyKey(record({clip("DJI_0002", when)})));
}

} // namespace
