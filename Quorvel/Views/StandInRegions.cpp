#include "Views/StandInRegions.h"

#include "Views/QueueSection.h"

#include "Queue/QueueManager.h"
#include "Views/MainWindow.h"
#include "Views/Models/RowFormatting.h"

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

// A list drawn only by its delegate, on the window's own background.
void plainList(QListView* list) {
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Only the base is cleared: the rows read the appearance from the
    // window colour, which keeps following the application's palette.
    list->viewport()->setAutoFillBackground(false);
    QPalette clear = list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    list->setPalette(clear);
}

} // namespace

// --- empty and scanning states ---------------------------------------------------------

EmptyStateView::EmptyStateView(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* title = text(QStringLiteral("Choose a folder or drop a card to begin"),
                       Palette::Role::textSecondary, systemFont(15, QFont::Medium), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(14);
    m_choose =
        new QVButton(QStringLiteral("Choose Folder\u2026"), QVButton::Kind::primary, true, this);
    column->addWidget(m_choose, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_choose, &QAbstractButton::clicked, &m_viewModel,
            &ConversionViewModel::chooseSourceFolder);
}

void EmptyStateView::dragEnterEvent(QDragEnterEvent* event) {
    const auto urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile() &&
        QFileInfo(urls.first().toLocalFile()).isDir()) {
        event->acceptProposedAction();
    }
}

void EmptyStateView::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile() &&
        QFileInfo(urls.first().toLocalFile()).isDir()) {
        m_viewModel.setSource(urls.first().toLocalFile());
        event->acceptProposedAction();
    }
}

ScanningStateView::ScanningStateView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* title = text(QStringLiteral("Scanning card\u2026"), Palette::Role::textPrimary,
                       systemFont(15, QFont::Medium), this);
    title->setAlignment(Qt::AlignCenter);
    auto* line = text(QStringLiteral("grouping by recording time & metadata"),
                      Palette::Role::textTertiary, systemFont(12), this);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(line);
    column->addStretch(1);
}

// --- recordings list -------------------------------------------------------------------

void RecordingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const Appearance appearance = Palette::appearanceOf(option.palette);
    const QRectF row = QRectF(option.rect).adjusted(16, 0, -16, 0);
    painter->save();
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(option.rect, Palette::overlay(0.04, appearance));
    }
    painter->setPen(Palette::overlaySubtle(appearance));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    paintCheckbox(*painter, QRectF(row.x(), row.y(), 14, row.height()),
                  index.data(RecordingsListModel::SelectedRole).toBool(), appearance);
    const bool split = index.data(RecordingsListModel::SplitRole).toBool();
    const qint64 clips = index.data(RecordingsListModel::ClipCountRole).toLongLong();
    const QSizeF badge = badgeSize(split, clips);
    const double right = row.right();
    const QRectF sizeRect(right - 80, row.y(), 80, row.height());
    const QRectF durationRect(sizeRect.left() - 80, row.y(), 70, row.height());
    const QRectF dateRect(durationRect.left() - 170, row.y(), 160, row.height());
    const QRectF badgeRect(dateRect.left() - badge.width() - 12,
                           row.center().y() - badge.height() / 2, badge.width(), badge.height());
    paintBadge(*painter, badgeRect, split, clips, false, appearance);
    const QFont nameFont = systemFont(13, QFont::Medium);
    painter->setFont(nameFont);
    painter->setPen(Palette::textPrimary(appearance));
    const QRectF nameRect(row.x() + 26, row.y(), badgeRect.left() - row.x() - 38, row.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(nameFont).elidedText(index.data().toString(), Qt::ElideMiddle,
                                                         nameRect.width()));
    painter->setFont(systemFont(12));
    painter->setPen(Palette::textSecondary(appearance));
    const QDateTime date = index.data(RecordingsListModel::StartDateRole).toDateTime();
    painter->drawText(
        dateRect, Qt::AlignRight | Qt::AlignVCenter,
        date.isValid()
            ? RowFormatting::recordingDate(date, QLocale(), QTimeZone::systemTimeZone()) +
                  QStringLiteral("  ") +
                  RowFormatting::recordingTime(date, QLocale(), QTimeZone::systemTimeZone())
            : QStringLiteral("No date"));
    painter->drawText(
        durationRect, Qt::AlignRight | Qt::AlignVCenter,
        RowFormatting::formatDuration(index.data(RecordingsListModel::DurationRole).toDouble()));
    painter->drawText(
        sizeRect, Qt::AlignRight | Qt::AlignVCenter,
        RowFormatting::formatBytes(index.data(RecordingsListModel::BytesRole).toLongLong()));
    painter->restore();
}

RecordingsListStandIn::RecordingsListStandIn(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel) {
    using Filter = ConversionViewModel::RecordingFilter;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_head = new QVSectionHead(QStringLiteral("Discovered recordings"), this);
    ConversionViewModel* vm = &m_viewModel;
    m_filters = new QVSegGroup({{QStringLiteral("All"),
                                 [vm] {
                                     vm->setRecordingFilter(Filter::all);
                                     vm->selectAll();
                                 }},
                                {QStringLiteral("None"),
                                 [vm] {
                                     vm->selectNone();
                                 }},
                                {QStringLiteral("Splits"),
                                 [vm] {
                                     vm->setRecordingFilter(Filter::splits);
                                     vm->selectSplits();
                                 }},
                                {QStringLiteral("Singles"),
                                 [vm] {
                                     vm->setRecordingFilter(Filter::singles);
                                     vm->selectSingles();
                                 }}},
                               m_head);
    m_search = new QVSearchField(QStringLiteral("Search"), m_head);
    m_head->trailing()->addWidget(m_filters);
    m_head->trailing()->addWidget(m_search);
    column->addWidget(m_head);

    m_list = new QListView(this);
    plainList(m_list);
    m_list->setMouseTracking(true);
    m_model = new RecordingsListModel(m_viewModel, this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RecordingRowDelegate(m_list));
    column->addWidget(m_list, 1);

    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { m_model->toggle(index.row()); });
    connect(m_search, &QVSearchField::textEdited, &m_viewModel,
            &ConversionViewModel::setSearchText);
    for (auto signal :
         {&ConversionViewModel::listQueryChanged, &ConversionViewModel::groupsChanged}) {
        connect(&m_viewModel, signal, this, &RecordingsListStandIn::refresh);
    }
    refresh();
}

void RecordingsListStandIn::refresh() {
    using Filter = ConversionViewModel::RecordingFilter;
    m_search->setText(m_viewModel.searchText());
    const Filter filter = m_viewModel.recordingFilter();
    m_filters->setActiveLabel(filter == Filter::all      ? QStringLiteral("All")
                              : filter == Filter::splits ? QStringLiteral("Splits")
                                                         : QStringLiteral("Singles"));
    const qint64 groups = m_viewModel.groups().size();
    const qint64 clips = m_viewModel.totalSegmentCount();
    m_head->setCount(QStringLiteral("%1 recording%2 \u00b7 %3 clip%4")
                         .arg(groups)
                         .arg(groups == 1 ? "" : "s")
                         .arg(clips)
                         .arg(clips == 1 ? "" : "s"));
}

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

// --- footer ------------------------------------------------------------------------------

FooterStandIn::FooterStandIn(QueueManager& queue, QWidget* parent)
    : QWidget(parent), m_queue(queue) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    m_summary = text(QString(), Palette::Role::textSecondary, systemFont(12), this);
    m_outcome = new QVQueueOutcomeBar(this);
    m_outcome->setMaximumWidth(260);
    m_start = new QVButton(QStringLiteral("Start"), QVButton::Kind::primary, true, this);
    row->addWidget(m_summary);
    row->addWidget(m_outcome, 1);
    row->addStretch(1);
    row->addWidget(m_start);
    connect(m_start, &QAbstractButton::clicked, this, [this] {
        if (m_queue.isProcessing()) {
            m_queue.stopAll();
        } else {
            m_queue.startProcessing(false);
        }
    });
    connect(&m_queue, &QueueManager::jobsChanged, this, &FooterStandIn::refresh);
    connect(&m_queue, &QueueManager::isProcessingChanged, this, &FooterStandIn::refresh);
    refresh();
}

void FooterStandIn::refresh() {
    const bool running = m_queue.isProcessing();
    m_start->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    m_start->setKind(running ? QVButton::Kind::stop : QVButton::Kind::primary);
    m_start->setEnabled(running || m_queue.pendingJobCount() > 0);
    const double total = double(m_queue.jobs().size());
    const int done = m_queue.completedJobCount();
    const int failed = m_queue.failedJobCount();
    m_outcome->setSegments(total > 0 ? QList<BarSegment>{{done / total, Palette::green()},
                                                         {failed / total, Palette::red()}}
                                     : QList<BarSegment>{});
    m_summary->setText(QStringLiteral("%1 pending \u00b7 %2 done \u00b7 %3 failed")
                           .arg(m_queue.pendingJobCount())
                           .arg(done)
                           .arg(failed));
}

void FooterStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::overlay(0.03, palette()));
    painter.setPen(Palette::overlaySubtle(palette()));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

// --- the stand-in regions ----------------------------------------------------------------

MainWindowRegions MainWindowRegions::standIns() {
    MainWindowRegions regions;
    regions.recordingsList = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new RecordingsListStandIn(vm, parent);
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
    regions.footer = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new FooterStandIn(vm.queue(), parent);
    };
    return regions;
}
