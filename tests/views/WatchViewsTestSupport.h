/*
 * Builds a test harness that joins a real WatchFolderManager, backed by a queue from
 * QueueTest::Fixture and an INI settings file in a temporary folder, to a WatchFoldersPanel driven
 * by a scripted chooser. Tests call folder to create a subdirectory, then add to queue the
 * chooser's answer and run the panel's add action. When the panel signals a rejection, the reason
 * is recorded, and the modal alert is checked and dismissed on the next pass of the event loop.
 */
#pragma once

#include "../queue/QueueTestSupport.h"
#include "../watch/WatchTestSupport.h"
#include "Views/WatchFoldersWindow.h"
#include "ViewsTestSupport.h"
#include "Watch/WatchFolderManager.h"

#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

namespace WatchViewsTest {

// A real manager over temporary folders and settings, and the panel over
// it; the refusal alert is answered with "OK" and its reason remembered.
struct Watched {
    QueueTest::Fixture queueFixture;
    std::unique_ptr<QueueManager> queue = queueFixture.open();
    QTemporaryDir dir;
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    std::unique_ptr<WatchFolderManager> manager;
    ViewsTest::ScriptedChooser chooser;
    std::unique_ptr<WatchFoldersPanel> panel;
    QStringList alerts;

    // Unless a caller passes its own tune, WatchTest::quietCoordinators adjusts the options. The
    // recovery hooks ignore the handler and callback they are given and return plain QObjects, so
    // the manager never hears of volume events or runs a scheduled retry.
    explicit Watched(const std::function<void(WatchFolderManager::Options&)>& tune =
                         WatchTest::quietCoordinators) {
        WatchFolderManager::Options options;
        options.baseStorageDirectory = queueFixture.storage();
        options.recovery.observe = [](auto) {
            return std::make_unique<QObject>();
        };
        options.recovery.schedule = [](double, std::function<void()>) {
            return std::make_unique<QObject>();
        };
        tune(options);
        manager = std::make_unique<WatchFolderManager>(
            *queue, settings, WatchFolderManager::defaultStoreKey(), options);
        panel = std::make_unique<WatchFoldersPanel>(*manager, chooser);
        QObject::connect(
            panel.get(), &WatchFoldersPanel::rejectionShown, [this](const QString& reason) {
                alerts.append(reason);
                // The zero-delay timer runs this from inside the event loop, by which point the
                // alert is expected to be the active modal widget; clicking its first button
                // closes it so the test can go on.
                QTimer::singleShot(0, [] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->windowTitle(), "Can\u2019t add that folder");
                    EXPECT_EQ(box->textFormat(), Qt::PlainText);
                    box->buttons().first()->click();
                });
            });
    }
    // Releases the panel before the manager it was built over, and the manager before the queue
    // and settings it refers to.
    ~Watched() {
        panel.reset();
        manager.reset();
    }
    QString folder(const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // The answer must be queued before addFolder, because the panel asks the chooser for a path
    // during that call.
    void add(const QString& path) {
        chooser.answers.push_back(path);
        panel->addFolder();
    }
};

} // namespace WatchViewsTest
