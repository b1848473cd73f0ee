// Opens the real main window offscreen on a card it generates, brings it into
// each state (empty, scanning, a scanned card, queue running, queue finished, console open)
// in the light and the dark appearance, and writes one PNG per state into the
// folder given as the first argument.

#include "App/AppPreferences.h"
#include "Brisolde/HelpContent.h"
#include "Brisolde/HelpWindowController.h"
#include "Core/BundledToolResolver.h"
#include "Core/WorkerPools.h"
#include "Halbernoth/HalbernAbout.h"
#include "Halbernoth/HalbernConfig.h"
#include "Queue/QueueManager.h"
#include "Tolvarin/FeedbackCommands.h"
#include "Views/ConsoleSection.h"
#include "Views/Models/Palette.h"
#include "Views/QuorvelApp.h"
#include "Views/WatchFoldersWindow.h"
#include "Watch/WatchFolderManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

[[noreturn]] void die(const QString& message) {
    std::fprintf(stderr, "quorvel_screens: %s\n", qPrintable(message));
    std::exit(1);
}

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
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!condition()) {
        die("timed out waiting for a state");
    }
}

void shoot(QWidget& window, const QString& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name + ".png");
    if (!window.grab().save(path)) {
        die("could not write " + path);
    }
    std::printf("%s\n", qPrintable(path));
}

// The Watch Folders window is shown without asking anybody for folders.
class NoChooser : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const Request&) override { return std::nullopt; }
};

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    QApplication::setOrganizationName("Quorvel");
    QApplication::setApplicationName("Quorvel");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(out);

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

        ConversionViewModel& vm = shell.viewModel();
        vm.setSource(work.filePath("CARD"));
        shoot(window, out, "scanning-" + appearance);
        waitFor([&] { return !vm.isScanning() && vm.startDateRevision() > 0; });
        shoot(window, out, "scanned-" + appearance);

        vm.addSelectedToQueue();
        vm.toggleSelection(vm.groups().last());
        vm.addSelectedToQueue();
        queue.startProcessing(false);
        waitFor([&] {
            for (const ConversionJob& job : queue.jobs()) {
                if (job.status.type() == JobStatus::Type::active && job.progress > 0) {
                    return true;
                }
            }
            return queue.completedJobCount() > 0;
        });
        shoot(window, out, "queue-running-" + appearance);
        waitFor([&] { return !queue.isProcessing() && !queue.isVerifying(); });
        shoot(window, out, "queue-finished-" + appearance);
        if (auto* console = window.findChild<ConsoleSection*>()) {
            console->setOpen(true);
            shoot(window, out, "console-open-" + appearance);
        }
        window.close();

        // Watch folders: empty, then two folders, the second switched off
        // with an output folder that does not exist.
        WatchFolderManager watch(queue, preferences.settings());
        NoChooser chooser;
        WatchFoldersWindow watchWindow(watch, chooser);
        watchWindow.show();
        shoot(watchWindow, out, "watch-empty-" + appearance);
        QDir().mkpath(work.filePath("Drone/Footage"));
        const auto first = watch.addFolder(work.filePath("CARD"));
        const auto second = watch.addFolder(work.filePath("Drone/Footage"));
        if (!first.added || !second.added) {
            die("watch folders refused: " + first.rejection + second.rejection);
        }
        watch.setOutputFolder(work.filePath("Missing/Output"), second.added->id);
        watch.setEnabled(false, second.added->id);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        shoot(watchWindow, out, "watch-folders-" + appearance);
        watchWindow.close();

        // Help, About and the feedback form, as the Help menu opens them.
        const auto loaded =
            HelpContent::load(QStringLiteral("help-manifest"), QStringLiteral(":/help"));
        if (!std::holds_alternative<HelpContent>(loaded)) {
            die("the shipped help does not load");
        }
        HelpWindowController::showHelp(std::get<HelpContent>(loaded));
        if (QWidget* help = HelpWindowController::shared().window()) {
            shoot(*help, out, "help-" + appearance);
            help->close();
        }
        const HalbernConfig config =
            HalbernConfig::quorvel(preferences.settings(), Palette::accent(),
                                   []() -> std::optional<QString> { return std::nullopt; });
        if (QWidget* about = HalbernAbout::show(config)) {
            shoot(*about, out, "about-" + appearance);
            about->close();
        }
        FeedbackPresenter::shared().show(config.feedbackConfig());
        if (QWidget* feedback = FeedbackPresenter::shared().window()) {
            shoot(*feedback, out, "feedback-" + appearance);
            feedback->close();
        }
    }
    return 0;
}
