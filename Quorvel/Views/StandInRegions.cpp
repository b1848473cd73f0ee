/*
 * Supplies the placeholder widgets of the main window: an empty state that offers a folder chooser
 * and takes a dropped folder, a scanning state, and standIns(), which fills MainWindowRegions with
 * factories that build each region's widget for a view model and parent. A drag flows through
 * dragEnterEvent, which checks it with draggedFolder and turns the dashed card's highlight on,
 * then dragLeaveEvent or dropEvent, which turn it off. Only an accepted drop hands the folder to
 * the view model's setSource.
 */
#include "Views/StandInRegions.h"

#include "Views/QueueSection.h"

#include "Queue/QueueManager.h"
#include "Views/ConsoleSection.h"
#include "Views/MainWindow.h"
#include "Views/Models/RowFormatting.h"
#include "Views/OutputBar.h"
#include "Views/QueueFooter.h"
#include "Views/RecordingsList.h"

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

// --- empty and scanning states ---------------------------------------------------------

EmptyStateView::EmptyStateView(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel) {
    // Without this the widget receives no drag or drop events at all.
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

namespace {

// A drag is taken only when its first item is a folder on this machine:
// a file, text or an image is refused, and nothing highlights for it.
std::optional<QString> draggedFolder(const QMimeData* data) {
    // Null mime data is treated like an empty list, so it is refused.
    const auto urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        return std::nullopt;
    }
    const QString path = urls.first().toLocalFile();
    // A path that no longer exists is not a directory, so it is refused too.
    return QFileInfo(path).isDir() ? std::optional<QString>(path) : std::nullopt;
}

} // namespace

void EmptyStateView::dragEnterEvent(QDragEnterEvent* event) {
    // An ignored enter means Qt sends this widget no move or drop events for that drag, and the
    // card stays unhighlighted.
    if (!draggedFolder(event->mimeData())) {
        event->ignore();
        return;
    }
    // Copy, so the drag's source never treats the folder as moved.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(true);
}

void EmptyStateView::dragLeaveEvent(QDragLeaveEvent*) {
    setDropTargeted(false);
}

void EmptyStateView::dropEvent(QDropEvent* event) {
    // Cleared before the check, so the highlight goes off even when the drop is refused.
    setDropTargeted(false);
    const std::optional<QString> folder = draggedFolder(event->mimeData());
    if (!folder) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_viewModel.setSource(*folder);
}

void EmptyStateView::setDropTargeted(bool targeted) {
    // Repaints only on a real change, since enter and leave can repeat.
    if (m_dropTargeted != targeted) {
        m_dropTargeted = targeted;
        update();
    }
}

void EmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // When targeted, the accent at 70% alpha; otherwise a faint overlay taken from the widget's
    // palette.
    QColor stroke = m_dropTargeted ? Palette::accent() : Palette::overlay(0.16, palette());
    if (m_dropTargeted) {
        stroke.setAlphaF(0.7f);
    }
    QPen pen(stroke, 1.5);
    // Qt counts dash lengths in pen widths, so dividing by 1.5 gives 6 px dashes and 5 px gaps.
    pen.setDashPattern({6 / 1.5, 5 / 1.5});
    painter.setPen(pen);
    // Capped at 420 px, else the width less 16 px on each side: a 300 px widget gives a 268 px
    // card at x = 16.
    const double width = std::min(420.0, double(this->width()) - 32);
    // 160 px high and centred vertically, so it starts 80 px above the middle.
    const QRectF card((this->width() - width) / 2, height() / 2.0 - 80, width, 160);
    // Inset by half the pen width so the 1.5 px stroke lies wholly inside the card.
    painter.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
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

// --- the stand-in regions ----------------------------------------------------------------

MainWindowRegions MainWindowRegions::standIns() {
    // Each region is a factory called with the view model and the parent the new widget goes
    // under.
    MainWindowRegions regions;
    regions.recordingsList = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        auto* thumbnails = new ThumbnailManager(vm.queue().ffmpeg());
        auto* list = new RecordingsList(vm, thumbnails, parent);
        // Made without a parent and then given the list, so the list's deletion also deletes the
        // thumbnails.
        thumbnails->setParent(list);
        return list;
    };
    regions.emptyState = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new EmptyStateView(vm, parent);
    };
    // The scanning view needs nothing from the view model.
    regions.scanningState = [](ConversionViewModel&, QWidget* parent) -> QWidget* {
        return new ScanningStateView(parent);
    };
    regions.outputBar = [](ConversionViewModel& vm, QWidget* parent) -> QWidget* {
        return new OutputBar(vm, parent);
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
