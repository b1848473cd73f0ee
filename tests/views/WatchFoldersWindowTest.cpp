#include "Views/WatchFoldersWindow.h"

#include "../queue/QueueTestSupport.h"
#include "Views/DesignControls.h"
#include "Views/WatchFolderWidgets.h"
#include "ViewsTestSupport.h"
#include "Watch/WatchFolderManager.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QCoro::Task<DJIFolderReader::Discovery> nothingFound() {
    co_return DJIFolderReader::Discovery{};
}
QCoro::Task<std::optional<QStringList>> nothingListed() {
    co_return QStringList{};
}

// A real manager over temporary folders and settings, with coordinators that
// find nothing, and the panel over it.
struct Watched {
    QueueTest::Fixture queueFixture;
    std::unique_ptr<QueueManager> queue = queueFixture.open();
    QTemporaryDir dir;
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    std::unique_ptr<WatchFolderManager> manager;
    ViewsTest::ScriptedChooser chooser;
    std::unique_ptr<WatchFoldersPanel> panel;
    QStringList alerts;

    Watched() {
        WatchFolderManager::Options options;
        options.baseStorageDirectory = queueFixture.storage();
        options.recovery.observe = [](auto) {
            return std::make_unique<QObject>();
        };
        options.recovery.schedule = [](double, std::function<void()>) {
            return std::make_unique<QObject>();
        };
        options.coordinatorServices.discover = [](QString) {
            return nothingFound();
        };
        options.coordinatorServices.membershipReader = [](QString) {
            return nothingListed();
        };
        manager = std::make_unique<WatchFolderManager>(
            *queue, settings, WatchFolderManager::defaultStoreKey(), options);
        panel = std::make_unique<WatchFoldersPanel>(*manager, chooser);
        // Answers the refusal alert with "OK" once it is up.
        QObject::connect(
            panel.get(), &WatchFoldersPanel::rejectionShown, [this](const QString& reason) {
                alerts.append(reason);
                QTimer::singleShot(0, [] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->windowTitle(), "Can\u2019t add that folder");
                    EXPECT_EQ(box->textFormat(), Qt::PlainText);
                    box->buttons().first()->click();
                });
            });
    }
    QString folder(const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    void add(const QString& path) {
        chooser.answers.push_back(path);
        panel->addFolder();
    }
};

TEST(WatchFoldersPanel, AddingCancellingAndRemovingFollowTheManager) {
    Watched w;
    EXPECT_TRUE(w.panel->showsEmptyState());
    EXPECT_EQ(w.panel->countText(), "0");

    w.chooser.answers.push_back(std::nullopt);
    w.panel->addFolder();
    EXPECT_EQ(w.chooser.requests.last().prompt, "Watch");
    EXPECT_TRUE(w.panel->showsEmptyState());
    EXPECT_TRUE(w.alerts.isEmpty());

    w.add(w.folder("CARD"));
    ASSERT_EQ(w.panel->rows().size(), 1);
    EXPECT_FALSE(w.panel->showsEmptyState());
    EXPECT_EQ(w.panel->countText(), "1");
    WatchFolderRow* row = w.panel->rows().first();
    EXPECT_EQ(row->displayName(), "CARD");
    EXPECT_EQ(row->outputWellText(), "Output: next to source");
    EXPECT_EQ(row->reviewLine(), "");
    EXPECT_EQ(row->troubleMessage(), "");

    w.add(w.folder("Second"));
    ASSERT_EQ(w.panel->rows().size(), 2);
    EXPECT_EQ(w.panel->rows().first(), row) << "an existing row is kept, not rebuilt";
    EXPECT_EQ(w.panel->rows().last()->displayName(), "Second");

    w.panel->rows().last()->removeButton()->click();
    row->removeButton()->click();
    EXPECT_TRUE(w.manager->entries().isEmpty());
    EXPECT_TRUE(w.panel->showsEmptyState());
    EXPECT_EQ(w.panel->countText(), "0");
}

TEST(WatchFoldersPanel, ANestedOrParentFolderIsRefusedWithTheWatchedFoldersName) {
    Watched w;
    w.add(w.folder("CARD"));
    for (const QString& path : {w.folder("CARD/DCIM"), w.dir.path(), w.folder("CARD/DCIM")}) {
        w.add(path);
    }
    ASSERT_EQ(w.alerts.size(), 3);
    for (const QString& alert : w.alerts) {
        EXPECT_TRUE(alert.startsWith("That folder overlaps \u201CCARD\u201D"))
            << alert.toStdString();
    }
    EXPECT_FALSE(w.panel->rejectionReason()) << "OK clears the reason";
    EXPECT_EQ(w.panel->rows().size(), 1);
}

TEST(WatchFolderRow, SwitchingOffDimsShowsOffAndKeepsEveryControlUsable) {
    Watched w;
    w.add(w.folder("CARD"));
    WatchFolderRow* row = w.panel->rows().first();
    EXPECT_EQ(row->opacity(), 1.0);

    row->enableSwitch()->click();
    EXPECT_FALSE(w.manager->entries().first().enabled);
    EXPECT_EQ(row->pillLabel(), "OFF");
    EXPECT_EQ(row->opacity(), 0.6);
    EXPECT_TRUE(row->removeButton()->isEnabled());
    EXPECT_TRUE(row->outputWell()->chooseButton()->isEnabled());

    // The output chooser still works on a switched-off folder; cancelling it changes nothing.
    w.chooser.answers.push_back(std::nullopt);
    emit row->outputWell()->choose();
    EXPECT_EQ(w.chooser.requests.last().prompt, "Output");
    EXPECT_FALSE(w.manager->entries().first().outputPath);
    const QString out = w.folder("Out");
    w.chooser.answers.push_back(out);
    emit row->outputWell()->choose();
    EXPECT_EQ(row->outputWellText(), out);

    row->enableSwitch()->click();
    EXPECT_TRUE(w.manager->entries().first().enabled);
    EXPECT_NE(row->pillLabel(), "OFF");
    EXPECT_EQ(row->opacity(), 1.0);
}

TEST(WatchFolderRow, AFolderNamedLikeMarkupShowsLiterally) {
    Watched w;
    w.add(w.folder("<b>x&amp;y"));
    WatchFolderRow* row = w.panel->rows().first();
    EXPECT_EQ(row->displayName(), "<b>x&amp;y");
    const auto texts = row->findChildren<QVText*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QVText* text) { return text->text() == "<b>x&amp;y"; }));
}

} // namespace
