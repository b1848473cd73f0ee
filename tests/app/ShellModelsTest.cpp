/*
 * Tests for the shell-facing models: preferences read from a settings file, the rules that turn
 * appearance and icon choices into dark or light, the update checker driven by a fake feed, the
 * menu table and its enabling rules, and the recordings list model over a view model fed by fake
 * card scans. Asynchronous steps are awaited through signal spies and short event-loop waits, each
 * with a timeout so a missing signal fails the test instead of hanging it.
 */
#include "AppTestSupport.h"

#include "App/AppPreferences.h"
#include "App/MenuModel.h"
#include "App/RecordingsListModel.h"
#include "App/UpdaterController.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace AppTest;

TEST(AppPreferences, StoredChoicesReadExactlyOrFallBack) {
    QTemporaryDir dir;
    AppPreferences preferences(dir.filePath("s.ini"));
    // A fresh settings file gives the defaults: dark appearance, automatic icon and no update
    // feed.
    EXPECT_EQ(preferences.appearance(), AppearancePreference::dark);
    EXPECT_EQ(preferences.iconPreference(), IconPreference::automatic);
    EXPECT_FALSE(preferences.updateFeedURL().has_value());

    struct Case {
        QString stored;
        AppearancePreference appearance;
        IconPreference icon;
    };
    // A stored string is matched exactly; Dark with a capital and the empty string are not values,
    // so each falls back to the default, dark for appearance and automatic for the icon, while
    // auto maps to automatic for both.
    const QList<Case> cases = {
        {"auto", AppearancePreference::automatic, IconPreference::automatic},
        {"light", AppearancePreference::light, IconPreference::light},
        {"dark", AppearancePreference::dark, IconPreference::dark},
        {"Dark", AppearancePreference::dark, IconPreference::automatic}, // not a value
        {"", AppearancePreference::dark, IconPreference::automatic},
    };
    for (const Case& c : cases) {
        preferences.settings().setValue(AppPreferences::appearanceKey, c.stored);
        preferences.settings().setValue(AppPreferences::iconKey, c.stored);
        EXPECT_EQ(preferences.appearance(), c.appearance) << c.stored.toStdString();
        EXPECT_EQ(preferences.iconPreference(), c.icon) << c.stored.toStdString();
    }
    // Setting the icon emits one change signal and writes the lowercase string that the read path
    // accepts.
    QSignalSpy changed(&preferences, &AppPreferences::iconPreferenceChanged);
    preferences.setIconPreference(IconPreference::light);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(preferences.settings().value(AppPreferences::iconKey).toString(), "light");
    EXPECT_EQ(AppearanceChoice::label(AppearancePreference::automatic), "Match System");
}

TEST(AppearanceChoice, WindowAndIconFollowTheirChoices) {
    struct Case {
        AppearancePreference appearance;
        IconPreference icon;
        bool systemDark;
        bool darkWindow;
        bool darkIcon;
    };
    using A = AppearancePreference;
    using I = IconPreference;
    // The window is dark when chosen, or when automatic on a dark system; an automatic icon
    // follows the window rather than the system, so a dark window on a light system still gets a
    // dark icon.
    const QList<Case> cases = {
        {A::dark, I::automatic, false, true, true}, // first launch on a light system
        {A::automatic, I::automatic, false, false, false},
        {A::automatic, I::automatic, true, true, true},
        {A::dark, I::light, true, true, false},
        {A::light, I::dark, true, false, true},
        {A::light, I::automatic, true, false, false},
    };
    for (const Case& c : cases) {
        const bool window = AppearanceChoice::isDark(c.appearance, c.systemDark);
        EXPECT_EQ(window, c.darkWindow);
        EXPECT_EQ(AppearanceChoice::isDarkIcon(c.icon, window), c.darkIcon);
    }
}

namespace {

// Shared state of the fake feed: the body or error the next fetch returns, and a count of fetches
// so a test can show none happened.
struct FakeFeed {
    QByteArray body;
    std::optional<QString> error;
    int calls = 0;
};

// Counts the call before pausing, then answers after 20 ms so a check stays in flight long enough
// to see that another cannot start; an error takes precedence over the body.
QCoro::Task<Result<QByteArray, QString>> serve(std::shared_ptr<FakeFeed> feed, QUrl) {
    ++feed->calls;
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (feed->error) {
        co_return Result<QByteArray, QString>(*feed->error);
    }
    co_return Result<QByteArray, QString>(feed->body);
}

} // namespace

TEST(UpdaterController, ChecksOnlyWithAnHttpsFeed) {
    QTemporaryDir dir;
    AppPreferences preferences(dir.filePath("s.ini"));
    auto feed = std::make_shared<FakeFeed>();
    UpdaterController updater(preferences, "1.2.0", [feed](QUrl url) { return serve(feed, url); });
    QSignalSpy can(&updater, &UpdaterController::canCheckForUpdatesChanged);
    QSignalSpy finished(&updater, &UpdaterController::checkFinished);

    // With no feed URL set, checking is unavailable and a requested check reaches the feed zero
    // times.
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    QTest::qWait(50);
    EXPECT_EQ(feed->calls, 0);

    // Plain http, a file URL and an https URL with no host are all refused.
    for (const char* refused : {"http://example.org/feed.json", "file:///etc/passwd", "https://"}) {
        preferences.setUpdateFeedURL(QUrl(refused));
        QTest::qWait(10);
        EXPECT_FALSE(updater.canCheckForUpdates()) << refused;
    }
    preferences.setUpdateFeedURL(QUrl("https://updates.example.org/quorvel.json"));
    // Availability changes through a posted update, so it is still false right after a valid URL
    // is set, and the spy waits for the change signal.
    EXPECT_FALSE(updater.canCheckForUpdates()); // not before the posted update
    ASSERT_TRUE(can.wait(1000));
    EXPECT_TRUE(updater.canCheckForUpdates());

    struct Case {
        QByteArray body;
        std::optional<QString> error;
        UpdaterController::Outcome::Kind kind;
        std::optional<QUrl> page;
    };
    using K = UpdaterController::Outcome::Kind;
    // Versions compare numerically by component, so 1.10.0 is newer than 1.2.0 and 0.9 is older;
    // the page URL is kept only when it is https, so the http page yields none even though a newer
    // version exists. A missing version, a non-JSON body or a fetch error each count as failed.
    const QList<Case> cases = {
        {R"({"version":"1.3","url":"https://example.org/1.3"})",
         {},
         K::newerAvailable,
         QUrl("https://example.org/1.3")},
        {R"({"version":"1.10.0","url":"http://example.org/x"})", {}, K::newerAvailable, {}},
        {R"({"version":"1.2.0","url":"https://example.org"})", {}, K::upToDate, {}},
        {R"({"version":"0.9"})", {}, K::upToDate, {}},
        {R"({"url":"https://example.org"})", {}, K::failed, {}},
        {"<html>", {}, K::failed, {}},
        {{}, QString("timed out"), K::failed, {}},
    };
    for (const Case& c : cases) {
        feed->body = c.body;
        feed->error = c.error;
        // Clearing the spy makes first() below the outcome of this check, not of an earlier one.
        finished.clear();
        updater.checkForUpdates();
        EXPECT_FALSE(updater.canCheckForUpdates()); // one check at a time
        ASSERT_TRUE(finished.wait(1000)) << c.body.data();
        const auto outcome = finished.first().first().value<UpdaterController::Outcome>();
        EXPECT_EQ(outcome.kind, c.kind) << c.body.data();
        EXPECT_EQ(outcome.pageURL, c.page) << c.body.data();
        // A short wait lets any queued update run before availability is checked again.
        QTest::qWait(10);
        EXPECT_TRUE(updater.canCheckForUpdates());
    }
    // Clearing the feed URL makes checking unavailable again.
    preferences.setUpdateFeedURL(std::nullopt);
    QTest::qWait(10);
    EXPECT_FALSE(updater.canCheckForUpdates());
}

TEST(MenuModel, TitlesKeysAndEnabledRules) {
    QStringList lines;
    // Flattens each action item into a menu, title and shortcuts line, skipping other item kinds,
    // so the expected list pins both order and key bindings; the Appearance menu lists two groups
    // of the same three titles.
    for (const MenuModel::Menu& menu : MenuModel::menus()) {
        for (const MenuModel::Item& item : menu.items) {
            if (item.kind == MenuModel::Item::Kind::action) {
                lines.append(
                    menu.title + " > " + item.title +
                    (item.shortcuts.isEmpty() ? "" : " [" + item.shortcuts.join(", ") + "]"));
            }
        }
    }
    EXPECT_EQ(lines, (QStringList{
                         "File > Choose Source Folder\u2026 [Ctrl+O]",
                         "File > Choose Destination Folder\u2026",
                         "File > Quit [Ctrl+Q]",
                         "Edit > Undo [Ctrl+Z]",
                         "Edit > Redo [Ctrl+Shift+Z]",
                         "Edit > Cut [Ctrl+X]",
                         "Edit > Copy [Ctrl+C]",
                         "Edit > Paste [Ctrl+V]",
                         "Edit > Select All [Ctrl+A]",
                         "Edit > Find [Ctrl+F]",
                         "Watch Folder > Watch Folders\u2026",
                         "Appearance > Match System",
                         "Appearance > Light",
                         "Appearance > Dark",
                         "Appearance > Match System",
                         "Appearance > Light",
                         "Appearance > Dark",
                         "Help > Quorvel Help [Ctrl+?, F1]",
                         "Help > Send Feedback\u2026",
                         "Help > Leave a Tip",
                         "Help > About Quorvel",
                         "Help > Check for Updates\u2026",
                     }));

    using R = MenuModel::EnabledRule;
    struct Case {
        R rule;
        MenuModel::State state;
        bool enabled;
    };
    // The state's three flags are read by position: the first enables whenRecordingsExist, the
    // second whenUpdaterCanCheck and the third whenProvided, and each rule ignores the other two
    // flags, as the cases with other flags set show.
    const QList<Case> cases = {
        {R::always, {}, true},
        {R::whenRecordingsExist, {}, false},
        {R::whenRecordingsExist, {true, false, false}, true},
        {R::whenUpdaterCanCheck, {true, false, true}, false},
        {R::whenUpdaterCanCheck, {false, true, false}, true},
        {R::whenProvided, {true, true, false}, false},
        {R::whenProvided, {false, false, true}, true},
    };
    for (const Case& c : cases) {
        // Casting the rule to int names the failing case in the message.
        EXPECT_EQ(MenuModel::isEnabled(c.rule, c.state), c.enabled) << int(c.rule);
    }
}

TEST(RecordingsListModel, RebuildsOnQueryChangesAndNotPerRead) {
    ViewModelFixture f;
    // One fake card with two recordings: a split one of two clips listed first, and a single one
    // whose stem sorts first by name.
    f.cards->insert(
        "/c",
        FakeCard{
            {group("/c", 1, {"B_0001", "B_0002"}), group("/c", 2, {"A_0001"})}, {}, {}, {}, 0});
    RecordingsListModel model(*f.vm);
    // The tester checks the model's consistency on every change and aborts the test on any
    // violation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(f.scan("/c"));
    ASSERT_EQ(model.rowCount(), 2);
    // Resets counted after the scan are the baseline, so the repeated reads below must add none.
    const int afterScan = int(resets.size());
    for (int i = 0; i < 5; ++i) {
        model.data(model.index(0), Qt::DisplayRole);
    }
    EXPECT_EQ(resets.size(), afterScan);
    // A split recording displays its first and last stems joined by an en dash, and a scanned
    // recording starts selected.
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "B_0001 \u2013 B_0002");
    EXPECT_TRUE(model.data(model.index(0), RecordingsListModel::SelectedRole).toBool());

    // Changing the sort resets the model once, bringing A_0001 to the first row.
    f.vm->setSort(ConversionViewModel::SortKey::name);
    EXPECT_EQ(resets.size(), afterScan + 1);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "A_0001");
    model.toggle(0);
    EXPECT_EQ(resets.size(), afterScan + 1); // selection touches rows only
    EXPECT_GE(changed.size(), 1);
    EXPECT_TRUE(model.data(model.index(0), RecordingsListModel::SelectedRole).toBool());
    // A search text that matches no recording leaves no rows.
    f.vm->setSearchText("zzz");
    EXPECT_EQ(model.rowCount(), 0);
}
