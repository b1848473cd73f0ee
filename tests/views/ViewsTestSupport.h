/*
 * Test doubles for the views tests: a chooser that replays scripted folder answers, and a fixture
 * that builds the whole application shell over its own queue and a settings file in a temporary
 * directory. The fixture hands the scripted chooser to the shell on construction, so each folder
 * prompt the shell raises takes the next queued answer.
 */
#pragma once

#include "../app/AppTestSupport.h"

#include "App/FolderChooser.h"
#include "Views/QuorvelApp.h"

#include <QApplication>
#include <QTemporaryDir>

#include <QTest>

#include <deque>

namespace ViewsTest {

// Answers folder requests from a list, and remembers what was asked.
class ScriptedChooser : public FolderChooser {
public:
    std::deque<std::optional<QString>> answers;
    QList<Request> requests;

    // Each request is logged before answering, even when the list is empty; an empty list answers
    // as a cancelled prompt, and answers are used in the order they were pushed.
    std::optional<QString> chooseFolder(const Request& request) override {
        requests.append(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        const std::optional<QString> answer = std::move(answers.front());
        answers.pop_front();
        return answer.has_value() ? std::optional<QString>(*answer) : std::nullopt;
    }
};

// The whole shell over a queue of its own, its folder requests scripted.
struct ShellFixture {
    QTemporaryDir settingsDir;
    QueueTest::Fixture queueFixture;
    std::unique_ptr<QueueManager> queue = queueFixture.open();
    AppPreferences preferences{settingsDir.filePath("settings.ini")};
    ViewsTest::ScriptedChooser chooser;
    // Declared last, so the shell is destroyed before the chooser, preferences and queue it was
    // given.
    std::unique_ptr<QuorvelApp> shell;

    explicit ShellFixture(ShellHooks hooks = {}) {
        shell = std::make_unique<QuorvelApp>(*queue, preferences, std::move(hooks));
        shell->setFolderChooser(&chooser);
    }
    // Restores the default application palette so palette changes made during a test do not carry
    // into later ones.
    ~ShellFixture() { QApplication::setPalette(QPalette()); }
    MainWindow& window() { return shell->mainWindow(); }
    bool waitForScan() {
        QSignalSpy done(&shell->viewModel(), &ConversionViewModel::scanTaskFinished);
        // The spy exists only from this call, so a scan that finished earlier is not seen; false
        // after 20 seconds without the signal.
        return done.wait(20000);
    }
};

} // namespace ViewsTest
