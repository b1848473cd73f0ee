/*
 * Builds the main window from the region factories, connects the toolbar controls to the view
 * model, and keeps the recordings stack, source well and Scan button in step with the model
 * through refresh. The pages are created in RecordingsState order because recordingsState casts
 * the stack's current index back to that enum. refresh runs once at the end of the constructor and
 * again each time the scanning state, the groups or the source folder change.
 */
#include "Views/MainWindow.h"

#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// An empty factory, or one that returns null, yields a blank widget instead. This keeps every page
// slot filled and the stack indices aligned with RecordingsState.
QWidget* make(const MainWindowRegions::Factory& factory, ConversionViewModel& viewModel,
              QWidget* parent) {
    QWidget* widget = factory ? factory(viewModel, parent) : nullptr;
    return widget ? widget : new QWidget(parent);
}

// A zero-margin column with a minimum height. The splitter never collapses its children, so these
// minimums (220 and 150) limit how far the divider can be dragged.
QWidget* pane(int minimumHeight, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setMinimumHeight(minimumHeight);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return widget;
}

} // namespace

MainWindow::MainWindow(ConversionViewModel& viewModel, MainWindowRegions regions,
                       std::function<void()> showHelp, QWidget* parent)
    : QMainWindow(parent), m_viewModel(viewModel) {
    setWindowTitle(QStringLiteral("Quorvel"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(1220, 640);
    resize(1240, 800);

    // The top row: the source well centred, Scan and Help at the trailing end.
    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setStyleSheet(QStringLiteral("QToolBar { border: 0; padding: 6px 10px; spacing: 8px; "
                                      "background: transparent; }"));
    auto spacer = [bar] {
        auto* space = new QWidget(bar);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    };
    m_sourceWell =
        new QVPathWell(Symbols::Symbol::sdcard, QStringLiteral("No source selected"), 30, 320, bar);
    m_scanButton = new QVButton(QStringLiteral("Scan"), QVButton::Kind::standard, false, bar);
    m_scanButton->setSymbol(Symbols::Symbol::viewfinder);
    m_helpButton = new QVIconButton(Symbols::Symbol::questionmarkCircle, bar);
    m_helpButton->setToolTip(QStringLiteral("Open Quorvel Help"));
    // Help is disabled when no callback is given; the click handler checks the callback as well.
    m_helpButton->setEnabled(bool(showHelp));
    // Equal stretch on both sides of the well keeps it centred.
    auto* trailing = new QWidget(bar);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    // The stretch pushes Scan and Help to the trailing edge of their expanding container.
    trailingRow->addStretch(1);
    trailingRow->addWidget(m_scanButton);
    trailingRow->addWidget(m_helpButton);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer());
    bar->addWidget(m_sourceWell);
    bar->addWidget(trailing);
    addToolBar(Qt::TopToolBarArea, bar);

    connect(m_sourceWell, &QVPathWell::choose, &m_viewModel,
            &ConversionViewModel::chooseSourceFolder);
    // The folder is read again at click time, and nothing happens without one. refresh also
    // disables the button in that case.
    connect(m_scanButton, &QAbstractButton::clicked, this, [this] {
        if (m_viewModel.sourceFolder()) {
            m_viewModel.scan(*m_viewModel.sourceFolder());
        }
    });
    connect(m_helpButton, &QAbstractButton::clicked, this, [showHelp] {
        if (showHelp) {
            showHelp();
        }
    });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_splitter = new QSplitter(Qt::Vertical, central);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);

    QWidget* top = pane(220, m_splitter);
    m_recordings = new QStackedWidget(top);
    // The pages are stored by enum value and added to the stack in array order, so the stack index
    // equals the RecordingsState value.
    m_pages[int(RecordingsState::empty)] = make(regions.emptyState, m_viewModel, m_recordings);
    m_pages[int(RecordingsState::scanning)] =
        make(regions.scanningState, m_viewModel, m_recordings);
    m_pages[int(RecordingsState::list)] = make(regions.recordingsList, m_viewModel, m_recordings);
    for (QWidget* page : m_pages) {
        m_recordings->addWidget(page);
    }
    top->layout()->addWidget(m_recordings);
    // Output bar, console and footer are left out when their factory is empty. The queue section
    // is always added, falling back to a blank widget.
    if (regions.outputBar) {
        top->layout()->addWidget(make(regions.outputBar, m_viewModel, top));
    }
    QWidget* bottom = pane(150, m_splitter);
    bottom->layout()->addWidget(make(regions.queueSection, m_viewModel, bottom));
    if (regions.console) {
        bottom->layout()->addWidget(make(regions.console, m_viewModel, bottom));
    }
    m_splitter->addWidget(top);
    m_splitter->addWidget(bottom);
    // Even halves: at the default size a 3:2 split left the queue two and a
    // half rows, too few to follow a run without dragging the divider.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    // QSplitter shares its space in proportion to these sizes, so the two panes start equal
    // whatever the window height.
    m_splitter->setSizes({1, 1});
    column->addWidget(m_splitter, 1);
    if (regions.footer) {
        column->addWidget(make(regions.footer, m_viewModel, central));
    }
    setCentralWidget(central);

    // All three announcements lead to the same refresh.
    for (auto signal :
         {&ConversionViewModel::isScanningChanged, &ConversionViewModel::groupsChanged,
          &ConversionViewModel::sourceFolderChanged}) {
        connect(&m_viewModel, signal, this, &MainWindow::refresh);
    }
    // The initial refresh makes the page, path and button reflect the model before the first show.
    refresh();
}

MainWindow::RecordingsState MainWindow::recordingsState() const {
    // This depends on the pages having been added in RecordingsState order.
    return RecordingsState(m_recordings->currentIndex());
}

QWidget* MainWindow::recordingsPage(RecordingsState state) const {
    return m_pages[int(state)];
}

void MainWindow::refresh() {
    // Every discovered recording counts, not only those the filter shows.
    const RecordingsState state = m_viewModel.isScanning()         ? RecordingsState::scanning
                                  : m_viewModel.groups().isEmpty() ? RecordingsState::empty
                                                                   : RecordingsState::list;
    // Scanning takes precedence, so a rescan shows the scanning page even when recordings already
    // exist. An empty group list otherwise shows the empty page.
    m_recordings->setCurrentIndex(int(state));
    m_sourceWell->setPath(m_viewModel.sourceFolder());
    m_scanButton->setText(m_viewModel.isScanning() ? QStringLiteral("Scanning\u2026")
                                                   : QStringLiteral("Scan"));
    // The label's width changes between "Scan" and "Scanning…", so the layout must ask for the
    // button's size again.
    m_scanButton->updateGeometry();
    // The button is enabled only when a folder is set and no scan is running.
    m_scanButton->setEnabled(m_viewModel.sourceFolder() && !m_viewModel.isScanning());
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole window is filled with the palette's background on each paint.
    painter.fillRect(rect(), Palette::background(palette()));
}
