// Opens the real main window offscreen on a card it generates, brings it into
// each state (empty, scanning, a scanned card, sorted with a recording open, a
// search that finds nothing, the output bar's popovers, the rename popover,
// queue running, queue finished, console open) in the light and the dark
// appearance, and writes one
// PNG per state into the folder given as the first argument.

#include "App/AppPreferences.h"
#include "Brisolde/HelpContent.h"
#include "Brisolde/HelpWindowController.h"
#include "Core/BundledToolResolver.h"
#include "Core/DiagnosticLogger.h"
#include "Core/WorkerPools.h"
#include "Halbernoth/HalbernAbout.h"
#include "Halbernoth/HalbernConfig.h"
#include "Queue/QueueManager.h"
#include "Tolvarin/FeedbackCommands.h"
#include "Views/ConsoleSection.h"
#include "Views/Models/Palette.h"
#include "Views/OutputBar.h"
#include "Views/QueueSection.h"
#include "Views/QuorvelApp.h"
#include "Views/RecordingsList.h"
#include "Views/RenamePopover.h"
#include "Views/TimecodeDisclosurePanel.h"
#include "Views/TimecodeField.h"
#include "Views/WatchFoldersWindow.h"
#include "Watch/WatchFolderManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QSplitter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Prints the message to standard error with the tool's prefix and exits with status 1.
[[noreturn]] void die(const QString& message) {
    std::fprintf(stderr, "quorvel_screens: %s\n", qPrintable(message));
    std::exit(1);
}

// Makes a six-second 640x360, 30 fps H.264 clip in yuv420p, creating its parent folder first. A
// non-empty timecode is written into the file, and an empty one adds no timecode option. ffmpeg's
// merged output is included in the failure message.
void makeClip(const QString& path, const QString& timecode) {
    QDir().mkpath(QFileInfo(path).path());
    const auto ffmpeg = BundledToolResolver().url(BundledToolResolver::Tool::ffmpeg);
    if (!ffmpeg) {
        die("ffmpeg not found");
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{
        "-hide_banner", "-loglevel", "error",    "-y",
        "-f",           "lavfi",     "-i",       "testsrc2=size=640x360:rate=30:duration=6",
        "-c:v",         "libx264",   "-pix_fmt", "yuv420p"};
    if (!timecode.isEmpty()) {
        arguments << "-timecode" << timecode;
    }
    arguments << path;
    process.start(*ffmpeg, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        die("could not make " + path + ": " + QString::fromUtf8(process.readAll()));
    }
}

// Runs the event loop until the condition holds (or ten minutes pass).
void waitFor(const std::function<bool()>& condition) {
    // Waits in 20 ms event-loop slices for up to 600,000 ms, which is ten minutes. The run ends if
    // the state never arrives.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!condition()) {
        die("timed out waiting for a state");
    }
}

// Pending events are processed first, so the grab shows the latest layout. The written path is
// printed on standard output.
void shoot(QWidget& window, const QString& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name + ".png");
    if (!window.grab().save(path)) {
        die("could not write " + path);
    }
    std::printf("%s\n", qPrintable(path));
}

// A popover is a window of its own: it is drawn over the window's picture
// where it stands on the screen, the picture grown to hold it.
void shootWithPopover(QWidget& window, QWidget* popover, const QString& folder,
                      const QString& name) {
    if (!popover) {
        die("no popover for " + name);
    }
    // The union of the window's rectangle and the popover's rectangle, placed at its offset, can
    // start left of or above the window. Both pictures are then shifted by the union's top-left
    // corner. For example, a 100x50 popover at offset (-20, 30) on a 200x100 window gives a
    // 220x100 picture, with the window drawn at (20, 0) and the popover at (0, 30).
    QCoreApplication::processEvents();
    const QPixmap base = window.grab();
    const QPoint offset = popover->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
    const QRect area = QRect(QPoint(0, 0), base.size()).united(QRect(offset, popover->size()));
    QPixmap picture(area.size());
    // Any part of the grown picture that neither grab covers stays black.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.drawPixmap(-area.topLeft(), base);
    painter.drawPixmap(offset - area.topLeft(), popover->grab());
    painter.end();
    const QString path = QDir(folder).filePath(name + ".png");
    if (!picture.save(path)) {
        die("could not write " + path);
    }
    std::printf("%s\n", qPrintable(path));
}

// The Watch Folders window is shown without asking anybody for folders.
class NoChooser : public FolderChooser {
public:
    // Every request is answered with no folder.
    std::optional<QString> chooseFolder(const Request&) override { return std::nullopt; }
};

// A folder's coordinator that only shows recordings waiting for review.
class ReviewingCoordinator : public WatchFolderCoordinator {
public:
    using WatchFolderCoordinator::WatchFolderCoordinator;
    // Starting does nothing, so no folder is scanned; review records appear only through publish.
    void start(const QString&) override {}
    void publish(const QList<ReviewRecord>& records) { emit reviewRecordsChanged(records); }
};

// Builds a review record with one clip and one descriptor clip per stem, all sharing the given
// date. The paths under /media/card are not created by anything here.
WatchFolderCoordinator::ReviewRecord
waiting(const QStringList& stems, std::optional<QDateTime> created, const QString& reason) {
    WatchFolderCoordinator::ReviewRecord record;
    for (const QString& stem : stems) {
        DJIClip clip;
        clip.stem = stem;
        clip.videoFilePath = "/media/card/DCIM/" + stem + ".MP4";
        clip.creationDate = created;
        record.group.clips.append(clip);
        WatchRecordingDescriptor::Clip described;
        described.cameraFamily = QStringLiteral("dji");
        described.stem = stem;
        described.relativePath = stem + ".MP4";
        record.descriptor.clips.append(described);
    }
    record.reason = reason;
    return record;
}

} // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir home;
    if (!home.isValid()) {
        die("no temporary folder");
    }
    // Nothing of the user's own Quorvel state is read or written.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    // Only when the platform is unset or plain offscreen does the run write a 1920x1200 screen at
    // 96 dpi and a pixel ratio of 1, then point the offscreen plugin at it. Any other platform
    // value is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        // A desktop-sized screen, so that popovers open where they would.
        QFile config(home.filePath("offscreen.json"));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920,
                "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0) {
            die("could not write the screen's description");
        }
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    }
    QApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    QApplication::setOrganizationName("Quorvel");
    QApplication::setApplicationName("Quorvel");
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    // The build number is set only when it is non-empty.
    if (const QString build = QStringLiteral(QUORVEL_BUILD_NUMBER); !build.isEmpty())
        app.setProperty(DiagnosticLogger::buildVersionProperty, build);
    // The Fusion style is set for every run, whatever the platform's default style.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // Output goes to the folder in the first argument, or to screens relative to the working
    // directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(out);

    // Each appearance rebuilds everything: its own work folder, clips, queue, preferences and
    // shell. The dark pass therefore starts from nothing.
    for (const QString appearance : {"light", "dark"}) {
        QTemporaryDir work;
        const QString card = work.filePath("CARD/DCIM");
        // Two GoPro recordings of two chapters each and two single DJI clips.
        makeClip(card + "/100GOPRO/GX010042.MP4", "10:00:00:00");
        makeClip(card + "/100GOPRO/GX020042.MP4", "10:00:06:00");
        makeClip(card + "/100GOPRO/GX010043.MP4", "11:00:00:00");
        makeClip(card + "/100GOPRO/GX020043.MP4", "11:00:06:00");
        makeClip(card + "/101MEDIA/DJI_0007.MP4", "");
        makeClip(card + "/101MEDIA/DJI_0008.MP4", "");

        QueueManager::Services services = QueueManager::defaultServices();
        services.sleepAssertion = {[] { return -1; },
                                   [](int) {
                                   }};
        // The queue's state lives in the work folder, so it goes when the folder does.
        QueueManager queue(work.filePath("state"), &QueueManager::defaultWriteQueue,
                           &QueueManager::defaultPreserveUnreadableQueue, services);
        AppPreferences preferences(work.filePath("settings.ini"));
        preferences.setAppearance(appearance == "light" ? AppearancePreference::light
                                                        : AppearancePreference::dark);
        QuorvelApp shell(queue, preferences, ShellHooks{});
        MainWindow& window = shell.mainWindow();
        shell.showMainWindow();
        window.resize(1240, 800);
        shoot(window, out, "empty-" + appearance);
        // The empty state is also shot at the window's minimum size, then the standard size is
        // restored.
        window.resize(window.minimumSize());
        QCoreApplication::processEvents();
        shoot(window, out, "empty-minimum-" + appearance);
        window.resize(1240, 800);
        QCoreApplication::processEvents();

        ConversionViewModel& vm = shell.viewModel();
        vm.setSource(work.filePath("CARD"));
        // setSource starts the scan, so this shot is taken while scanning is still under way.
        shoot(window, out, "scanning-" + appearance);
        // Waits until the scan has ended and start dates have been revised at least once.
        waitFor([&] { return !vm.isScanning() && vm.startDateRevision() > 0; });
        // When the list page is not a RecordingsList, the thumbnail wait and the chevron click are
        // skipped.
        auto* list =
            qobject_cast<RecordingsList*>(window.recordingsPage(MainWindow::RecordingsState::list));
        if (list) {
            // Every row with its thumbnail and its integrity.
            waitFor([&] {
                for (int row = 0; row < list->model()->rowCount(); ++row) {
                    const RecordGroup& group = list->model()->groupAt(row);
                    if (list->delegate()->thumbnail(group.clips.first().id).isNull() ||
                        !list->delegate()->integrity(group.id())) {
                        return false;
                    }
                }
                return true;
            });
        }
        shoot(window, out, "scanned-" + appearance);
        if (list) {
            // Sorted by duration, the first split open; then a search that finds nothing.
            vm.setSort(ConversionViewModel::SortKey::duration);
            QCoreApplication::processEvents();
            QListView* view = list->listView();
            // Takes the centre of the chevron in the first row under the duration sort.
            const QPoint chevron =
                RecordingRowDelegate::chevronRect(view->visualRect(list->model()->index(0)))
                    .center()
                    .toPoint();
            // The press and the release are sent straight to the viewport, with the local point
            // and its global position, to open the row as a click would.
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent click(type, chevron, view->viewport()->mapToGlobal(chevron),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(view->viewport(), &click);
            }
            shoot(window, out, "recordings-sorted-open-" + appearance);
            vm.setSearchText(QStringLiteral("no such clip"));
            shoot(window, out, "recordings-no-match-" + appearance);
            // The search is cleared and the sort set back to found, so the later shots start from
            // the scanned list.
            vm.setSearchText(QString());
            vm.setSort(ConversionViewModel::SortKey::found);
        }

        // The output bar at the smallest window, its switches and Add still whole.
        auto* bar = window.findChild<OutputBar*>();
        if (!bar) {
            die("no output bar");
        }
        window.resize(window.minimumSize());
        QCoreApplication::processEvents();
        shoot(window, out, "scanned-minimum-" + appearance);
        // The gear button opens the more-options popover at the minimum size. The popover is then
        // closed before the resize.
        bar->gearButton()->click();
        shootWithPopover(window, bar->moreOptionsPopover(), out,
                         "more-options-minimum-" + appearance);
        bar->moreOptionsPopover()->close();
        window.resize(1240, 800);
        QCoreApplication::processEvents();
        // The rename switch is on for the full-size more-options shot and is switched back off
        // after it.
        bar->renameSwitch()->toggle()->click();
        bar->gearButton()->click();
        shootWithPopover(window, bar->moreOptionsPopover(), out, "more-options-" + appearance);
        bar->moreOptionsPopover()->close();
        bar->renameSwitch()->toggle()->click();

        // The rename popover under the output bar, with a saved template, an unsaved
        // counter pattern and three of the recordings selected; then the first-use pattern.
        {
            // Scoped, so the settings object is destroyed, and its template written, before the
            // rename popover opens.
            QSettings settings;
            RenameTemplates{{QStringLiteral("{name}_{time}")}}.save(settings);
        }
        // The scanned selection and rename options are kept so they can be restored and checked
        // afterwards.
        const QSet<QUuid> scannedSelection = vm.selectedGroupIDs();
        const RenamePatternEngine::Options scannedOptions = vm.renameOptions();
        vm.toggleSelection(vm.groups().last());
        vm.setRenameOptions({QStringLiteral("{date}_{name}_{###}"), 1, 3});
        vm.setRenameEnabled(true);
        RenamePopover* popover = RenamePopover::showUnder(bar->renameSwitch(), vm);
        bar->adoptRenamePopover(popover);
        shootWithPopover(window, popover, out, "rename-popover-" + appearance);
        // The scanned rename options are put back for the second shot, the first-use pattern.
        vm.setRenameOptions(scannedOptions);
        shootWithPopover(window, popover, out, "rename-popover-preset-" + appearance);
        vm.setRenameEnabled(false);
        vm.toggleSelection(vm.groups().last());
        if (vm.selectedGroupIDs() != scannedSelection) {
            die("the rename popover's selection was not undone");
        }

        // Two additions with the last recording's selection flipped between them, so the second
        // call runs with a different selection than the first.
        vm.addSelectedToQueue();
        vm.toggleSelection(vm.groups().last());
        vm.addSelectedToQueue();
        // A new output folder while jobs wait for the old one.
        for (const QString size : {"minimum-", ""}) {
            window.resize(size.isEmpty() ? QSize(1240, 800) : window.minimumSize());
            QCoreApplication::processEvents();
            const QString folder = work.filePath(size.isEmpty() ? "Exports" : "Archive");
            QDir().mkpath(folder);
            vm.setOutputFolder(folder);
            // The popover may appear after some delay, so the shot waits for it. Keep then closes
            // it before the next pass.
            waitFor([&] { return bar->applyFolderPopover() != nullptr; });
            shootWithPopover(window, bar->applyFolderPopover(), out,
                             "apply-folder-" + size + appearance);
            bar->applyFolderPopover()->keepButton()->click();
        }

        queue.startProcessing(false);
        // Any active job with progress, or any completed job, counts. This way a very short job
        // still leaves a running state to shoot.
        waitFor([&] {
            for (const ConversionJob& job : queue.jobs()) {
                if (job.status.type() == JobStatus::Type::active && job.progress > 0) {
                    return true;
                }
            }
            return queue.completedJobCount() > 0;
        });
        shoot(window, out, "queue-running-" + appearance);
        // The finished shot waits for both processing and verifying to end.
        waitFor([&] { return !queue.isProcessing() && !queue.isVerifying(); });
        shoot(window, out, "queue-finished-" + appearance);

        // The first job opened to its timecode panel, then its override editor.
        if (auto* section = window.findChild<QueueSection*>()) {
            // The window is made taller and the splitter sized before the first job's row is
            // opened. The shot then waits until the disclosure for that job exists.
            const QUuid first = queue.jobs().first().id;
            // Taller, so that the queue has room for the whole panel.
            window.resize(1240, 1100);
            if (auto* splitter = window.findChild<QSplitter*>()) {
                splitter->setSizes({480, 520});
            }
            section->setOpen(first, true);
            waitFor([&] { return section->disclosures()->disclosure(first).has_value(); });
            shoot(window, out, "queue-open-row-" + appearance);
            // When the job has a timecode panel, its override editor is opened. Selecting all and
            // then moving home without marking clears the selection, so the eight digits are typed
            // from the start of the field.
            if (TimecodeDisclosurePanel* panel = section->panel(first)) {
                panel->openEditor();
                OverrideEditorPopover* editor = panel->popover();
                editor->field()->selectAll();
                editor->field()->home(false);
                QTest::keyClicks(editor->field(), "10203045");
                shootWithPopover(window, editor, out, "queue-override-editor-" + appearance);
                editor->hide();
            }
            section->setOpen(first, false);
            window.resize(1240, 800);
        }
        if (auto* console = window.findChild<ConsoleSection*>()) {
            console->setOpen(true);
            shoot(window, out, "console-open-" + appearance);
        }
        // The main window is closed before the Watch Folders windows are shown.
        window.close();

        // Watch folders: empty, then two folders, the second switched off
        // with an output folder that does not exist.
        WatchFolderManager watch(queue, preferences.settings());
        NoChooser chooser;
        WatchFoldersWindow watchWindow(watch, chooser);
        watchWindow.show();
        shoot(watchWindow, out, "watch-empty-" + appearance);
        QDir().mkpath(work.filePath("Drone/Footage"));
        // addFolder gives an optional added entry and a rejection text; the run ends if either
        // folder was refused.
        const auto first = watch.addFolder(work.filePath("CARD"));
        const auto second = watch.addFolder(work.filePath("Drone/Footage"));
        if (!first.added || !second.added) {
            die("watch folders refused: " + first.rejection + second.rejection);
        }
        // The second folder gets an output folder that is never created and is switched off.
        watch.setOutputFolder(work.filePath("Missing/Output"), second.added->id);
        watch.setEnabled(false, second.added->id);
        // A second and a half of events, so the window takes up the new folders before the shot.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        shoot(watchWindow, out, "watch-folders-" + appearance);
        // The first folder's settings popover, as its gear button opens it.
        if (WatchFolderRow* row = watchWindow.panel().rows().value(0)) {
            row->openSettings();
            if (WatchSettingsPopover* popover = row->settingsPopover()) {
                shoot(*popover, out, "watch-settings-" + appearance);
                popover->close();
            }
        }
        watchWindow.close();

        // A folder with recordings waiting for review, and its review sheet.
        QPointer<ReviewingCoordinator> reviewing;
        WatchFolderManager::Options reviewOptions;
        reviewOptions.coordinatorFactory = [&](const WatchFolderEntry& entry, const QString&) {
            reviewing = new ReviewingCoordinator(
                queue, entry.id, ProcessedGroupLedger(std::nullopt),
                WatchFolderBookmark{&preferences.settings(), WatchFolderBookmark::keyFor(entry.id)},
                entry.settings);
            return reviewing.data();
        };
        // This manager keeps its folders under its own settings key, apart from the folders of the
        // first manager.
        WatchFolderManager reviews(queue, preferences.settings(),
                                   QStringLiteral("screens.reviewFolders"), reviewOptions);
        WatchFoldersWindow reviewWindow(reviews, chooser);
        reviewWindow.show();
        QDir().mkpath(work.filePath("Review/Card"));
        const auto reviewed = reviews.addFolder(work.filePath("Review/Card"));
        if (!reviewed.added || !reviewing) {
            die("the review folder was refused: " + reviewed.rejection);
        }
        const QDateTime taken(QDate(2024, 3, 15), QTime(14, 30), Qt::UTC);
        // Three waiting recordings: two clips with no date, one clip with a date, and three clips
        // two days later. Each has its own reason text.
        reviewing->publish({waiting({"DJI_20240315143000_0001_D", "DJI_20240315143512_0002_D"},
                                    std::nullopt, "Weak identity: missingCaptureDate"),
                            waiting({"DJI_20240316091502_0004_D"}, taken,
                                    "Earlier history cannot identify this recording."),
                            waiting({"DJI_20240317170000_0009_D", "DJI_20240317171512_0010_D",
                                     "DJI_20240317173024_0011_D"},
                                    taken.addDays(2), "Files changed since the review decision.")});
        // Its history cannot be saved either: the row says so in words.
        reviewing->setStatus(WatchFolderCoordinator::Status::historyUnavailable());
        QCoreApplication::processEvents();
        shoot(reviewWindow, out, "watch-review-row-" + appearance);
        if (WatchFolderRow* row = reviewWindow.panel().rows().value(0)) {
            // Opens the review sheet as the row's button would, shoots it, and rejects it to close
            // it.
            row->openReview();
            if (WatchReviewSheet* sheet = row->reviewSheet()) {
                shoot(*sheet, out, "watch-review-" + appearance);
                sheet->reject();
            }
        }
        reviewWindow.close();

        // Help, About and the feedback form, as the Help menu opens them.
        const auto loaded =
            HelpContent::load(QStringLiteral("help-manifest"), QStringLiteral(":/help"));
        // load returns a variant; anything other than HelpContent ends the run.
        if (!std::holds_alternative<HelpContent>(loaded)) {
            die("the shipped help does not load");
        }
        HelpWindowController::showHelp(std::get<HelpContent>(loaded));
        if (QWidget* help = HelpWindowController::shared().window()) {
            shoot(*help, out, "help-" + appearance);
            help->close();
        }
        // The About and feedback windows share this config. Its last argument is a callable that
        // returns no value.
        const HalbernConfig config =
            HalbernConfig::quorvel(preferences.settings(), Palette::accent(),
                                   []() -> std::optional<QString> { return std::nullopt; });
        if (QWidget* about = HalbernAbout::show(config)) {
            shoot(*about, out, "about-" + appearance);
            about->close();
        }
        // The shared presenter opens the feedback form, and its window is shot and closed when
        // there is one.
        FeedbackPresenter::shared().show(config.feedbackConfig());
        if (QWidget* feedback = FeedbackPresenter::shared().window()) {
            shoot(*feedback, out, "feedback-" + appearance);
            feedback->close();
        }
    }
    return 0;
}
