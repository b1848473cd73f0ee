/*
 * Supplies the standard view for each main window region as a factory lambda. Each lambda receives
 * the view model and the parent at call time and captures nothing of its own. MainWindow calls
 * these factories while building its layout.
 */
#include "Views/MainWindow.h"

#include "Queue/QueueManager.h"
#include "Views/ConsoleSection.h"
#include "Views/OutputBar.h"
#include "Views/QueueFooter.h"
#include "Views/QueueSection.h"
#include "Views/RecordingsList.h"
#include "Views/RecordingsStates.h"
#include "Views/RenamePopover.h"

MainWindowRegions MainWindowRegions::standard() {
    MainWindowRegions regions;
    regions.recordingsList = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        // The thumbnail manager is created first because the list's constructor takes it. It is
        // then parented to the list, so it is destroyed along with the list.
        auto* thumbnails = new ThumbnailManager(vm.queue().ffmpeg());
        auto* list = new RecordingsList(vm, thumbnails, parent);
        thumbnails->setParent(list);
        return list;
    };
    regions.emptyState = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new EmptyStateView(vm, parent);
    };
    regions.scanningState = [](ConversionViewModel&, QWidget* parent) -> QWidget* {
        return new ScanningStateView(parent);
    };
    regions.outputBar = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        auto* bar = new OutputBar(vm, parent);
        // Turning renaming on opens its options under the switch; their close
        // button turns renaming off again.
        QObject::connect(bar, &OutputBar::renameOptionsRequested, bar, [bar, &vm](QWidget* anchor) {
            bar->adoptRenamePopover(
                RenamePopover::showUnder(anchor, vm, [&vm] { vm.setRenameEnabled(false); }));
        });
        return bar;
    };
    regions.queueSection = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new QueueSection(vm, parent);
    };
    regions.console = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new ConsoleSection(vm.queue(), parent);
    };
    regions.footer = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new QueueFooter(vm.queue(), {}, parent);
    };
    return regions;
}
