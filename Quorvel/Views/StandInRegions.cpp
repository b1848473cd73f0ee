#include "Views/StandInRegions.h"

#include "Views/QueueSection.h"

#include "Queue/QueueManager.h"
#include "Views/ConsoleSection.h"
#include "Views/MainWindow.h"
#include "Views/Models/RowFormatting.h"
#include "Views/QueueFooter.h"
#include "Views/RecordingsList.h"
#include "Views/RecordingsStates.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace ControlDrawing;

namespace {

QVText* text(const QString& content, Palette::Role role, const QFont& font, QWidget* parent) {
    auto* label = new QVText(content, role, font, parent);
    return label;
}

} // namespace

// --- output bar --------------------------------------------------------------------------

OutputBarStandIn::OutputBarStandIn(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    m_well =
        new QVPathWell(Symbols::Symbol::folder, QStringLiteral("No destination"), 26, 230, this);
    m_status = text(QString(), Palette::Role::textSecondary, systemFont(12), this);
    m_status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_prompt = text(QStringLiteral("Move pending jobs to this folder?"), Palette::Role::amber,
                    systemFont(12, QFont::Medium), this);
    m_apply = new QVButton(QStringLiteral("Apply to Queue"), QVButton::Kind::ghost, false, this);
    m_add = new QVButton(QStringLiteral("Add to Queue"), QVButton::Kind::primary, false, this);
    row->addWidget(m_well);
    row->addWidget(m_status, 1);
    row->addWidget(m_prompt);
    row->addWidget(m_apply);
    row->addWidget(m_add);
    connect(m_well, &QVPathWell::choose, &m_viewModel, &ConversionViewModel::chooseOutputFolder);
    connect(m_apply, &QAbstractButton::clicked, &m_viewModel,
            &ConversionViewModel::applyOutputFolderToQueue);
    connect(m_add, &QAbstractButton::clicked, &m_viewModel,
            &ConversionViewModel::addSelectedToQueue);
    for (auto signal :
         {&ConversionViewModel::outputFolderChanged, &ConversionViewModel::statusMessageChanged,
          &ConversionViewModel::selectionChanged, &ConversionViewModel::groupsChanged,
          &ConversionViewModel::isScanningChanged,
          &ConversionViewModel::showApplyFolderPromptChanged}) {
        connect(&m_viewModel, signal, this, &OutputBarStandIn::refresh);
    }
    refresh();
}

void OutputBarStandIn::refresh() {
    m_well->setPath(m_viewModel.outputFolder());
    m_status->setText(m_viewModel.statusMessage().value_or(QString()));
    m_prompt->setVisible(m_viewModel.showApplyFolderPrompt());
    m_apply->setVisible(m_viewModel.showApplyFolderPrompt());
    m_add->setEnabled(m_viewModel.canAddToQueue());
}

void OutputBarStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::overlay(0.03, palette()));
    painter.setPen(Palette::overlaySubtle(palette()));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

// --- the stand-in regions ----------------------------------------------------------------

MainWindowRegions MainWindowRegions::standIns() {
    MainWindowRegions regions;
    regions.recordingsList = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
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
        return new OutputBarStandIn(vm, parent);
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
