/*
 * Builds the watch-folder window: a panel with a header, an empty-state page and a scrolling list
 * with one row per folder the manager holds. The panel follows the manager's signals. Entry
 * changes run syncRows, which creates, reorders and prunes rows, while status and review changes
 * only make each row refresh its shown text. Each row keeps a copy of its entry and resolves its
 * bookmarks on a worker pool. It sends switch, settings, remove, output-folder and review actions
 * back to the manager by the entry's id. Settings popovers and review sheets are created when
 * needed and replaced once closed.
 */
#include "Views/WatchFoldersWindow.h"

#include "App/FolderChooser.h"
#include "Media/BlockingWorkPool.h"
#include "Platform/Bookmark.h"
#include "Views/DesignControls.h"
#include "Views/Models/Palette.h"
#include "Views/Models/ReviewRecordPresenter.h"
#include "Views/Models/WatchFolderRowPresenter.h"
#include "Views/Models/WatchStatusPill.h"
#include "Views/WatchFolderWidgets.h"
#include "Views/WatchReviewSheet.h"
#include "Views/WatchSettingsPopover.h"
#include "Watch/WatchFolderManager.h"

#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// A one-pixel rule filled with the subtle overlay colour from the parent's palette; the parent
// must not be null, since its palette is read.
QWidget* separator(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window,
                     Palette::color(Palette::Role::overlaySubtle, parent->palette()));
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

// A folder with no reported status is shown as idle.
WatchFolderCoordinator::Status statusOf(const WatchFolderManager& manager, const QUuid& id) {
    return manager.statuses().value(id, WatchFolderCoordinator::Status::idle());
}

// A symbol in the tertiary text colour.
class SymbolView : public QWidget {
public:
    // size sets both width and height; weight is passed unchanged to Symbols::draw.
    SymbolView(Symbols::Symbol symbol, int size, double weight, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_weight(weight) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol is inset by a thirteenth of the width on each side: 1 pixel for the 13-pixel
        // drive icon, about 3 for the 40-pixel empty-state icon.
        const double inset = width() / 13.0;
        Symbols::draw(painter, m_symbol, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                      Palette::color(Palette::Role::textTertiary, palette()), m_weight);
    }

private:
    Symbols::Symbol m_symbol;
    double m_weight;
};

// Result of a background bookmark resolution. It holds the root's path when its bookmark resolves,
// and the output destination when that is taken from the output bookmark.
struct Resolved {
    std::optional<QString> root;
    WatchFolderEntry::OutputDestination destination;
};

} // namespace

// A plain-text, word-wrapped label whose text colour follows a palette role.
QVWrappedText::QVWrappedText(Palette::Role role, const QFont& font, QWidget* parent)
    : QLabel(parent), m_role(role) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(font);
    applyColor();
}

void QVWrappedText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Re-applying on each palette change keeps the role's colour when the theme or an ancestor's
    // palette changes. applyColor's own setPalette raises another change, but the colour then
    // already matches, so the compare ends the loop.
    if (event->type() == QEvent::PaletteChange) {
        applyColor();
    }
}

void QVWrappedText::applyColor() {
    const QColor color = Palette::color(m_role, palette());
    if (palette().color(QPalette::WindowText) != color) {
        QPalette shown = palette();
        shown.setColor(QPalette::WindowText, color);
        setPalette(shown);
    }
}

// Lays out four lines: the switch, name, status pill and buttons; the root path; the output folder
// well; then the review line and trouble text. The entry is copied in the initialiser, so setEntry
// sees no bookmark change and does not resolve. The explicit resolveBookmarks call afterwards
// starts the first resolution.
WatchFolderRow::WatchFolderRow(WatchFolderManager& manager, FolderChooser& chooser,
                               const WatchFolderEntry& entry, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_chooser(chooser), m_entry(entry) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* line1 = new QHBoxLayout;
    line1->setSpacing(10);
    m_switch = new QVSwitch(this);
    m_switch->setAccessibleName(QStringLiteral("Watching"));
    m_name = new QVText(QString(), Palette::Role::textPrimary,
                        ControlDrawing::systemFont(13, QFont::DemiBold), this);
    m_pill = new WatchStatusPillWidget(this);
    m_settings = new QVIconButton(Symbols::Symbol::gearshape, this);
    m_settings->setToolTip(QStringLiteral("Folder settings"));
    m_remove = new QVIconButton(Symbols::Symbol::trash, this);
    m_remove->setToolTip(QStringLiteral("Remove"));
    line1->addWidget(m_switch);
    line1->addWidget(m_name, 1);
    line1->addSpacing(8);
    line1->addWidget(m_pill);
    line1->addWidget(m_settings);
    line1->addWidget(m_remove);
    column->addLayout(line1);

    auto* line2 = new QHBoxLayout;
    line2->setSpacing(8);
    line2->addWidget(new SymbolView(Symbols::Symbol::externaldrive, 13, 1.0, this));
    m_path =
        new QVText(QString(), Palette::Role::textSecondary, ControlDrawing::systemFont(11), this);
    // The end of a path is what tells two folders apart.
    m_path->setElideMode(Qt::ElideLeft);
    line2->addWidget(m_path, 1);
    column->addLayout(line2);

    m_well = new QVPathWell(Symbols::Symbol::folder, QString(), 26, 300, this);
    column->addWidget(m_well);

    m_reviewLine = new QWidget(this);
    auto* line4 = new QHBoxLayout(m_reviewLine);
    line4->setContentsMargins(0, 0, 0, 0);
    // The review text is parented to the row but placed in the review line's layout, which moves
    // it under m_reviewLine, so hiding that line hides the text and button together.
    m_review = new QVText(QString(), Palette::Role::amber, ControlDrawing::systemFont(11), this);
    m_reviewButton = new WatchReviewButton(
        QStringLiteral("Review\u2026"), [this] { openReview(); }, this);
    line4->addWidget(m_review);
    line4->addWidget(m_reviewButton);
    line4->addStretch(1);
    m_trouble = new QVWrappedText(Palette::Role::amber, ControlDrawing::systemFont(11), this);
    column->addWidget(m_reviewLine);
    column->addWidget(m_trouble);

    // The opacity effect dims the whole row, children included, by the presenter's opacity for the
    // entry's enabled state.
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);

    // The switch only tells the manager. refresh later sets its checked state from
    // m_entry.enabled, so what it shows follows the entry the row was last given.
    connect(m_switch, &QAbstractButton::clicked, this,
            [this](bool on) { m_manager.setEnabled(on, m_entry.id); });
    connect(m_settings, &QAbstractButton::clicked, this, &WatchFolderRow::openSettings);
    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_manager.remove(m_entry.id); });
    connect(m_well, &QVPathWell::choose, this, &WatchFolderRow::chooseOutputFolder);

    setEntry(entry);
    resolveBookmarks();
}

void WatchFolderRow::setEntry(const WatchFolderEntry& entry) {
    // Only a change to the root bookmark, the output bookmark or the output path needs a new
    // resolution; other edits just redraw.
    const bool bookmarksChanged = entry.rootBookmark != m_entry.rootBookmark ||
                                  entry.outputBookmark != m_entry.outputBookmark ||
                                  entry.outputPath != m_entry.outputPath;
    m_entry = entry;
    if (bookmarksChanged) {
        resolveBookmarks();
    }
    // refresh runs whether or not a resolution started, so the row shows the new entry at once,
    // with the previous resolved values until the new ones arrive.
    refresh();
}

void WatchFolderRow::resolveBookmarks() {
    // Each resolution takes a new counter value, and a result whose value is no longer current is
    // dropped. When two resolutions overlap, only the latest one updates the row, whichever
    // finishes first.
    const quint64 ticket = ++m_resolution;
    auto* watcher = new QFutureWatcher<Resolved>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        // The watcher is scheduled for deletion in either case, so dropped results do not leave
        // watchers behind.
        watcher->deleteLater();
        if (ticket != m_resolution) {
            return;
        }
        const Resolved resolved = watcher->result();
        // Both resolved values are replaced together, so the name and the output well come from
        // the same resolution.
        m_resolvedRoot = resolved.root;
        m_destination = resolved.destination;
        refresh();
    });
    // The entry is copied into the task, so the worker never reads m_entry while the UI thread
    // replaces it.
    const WatchFolderEntry entry = m_entry;
    watcher->setFuture(QtConcurrent::run(&blockingWorkPool(), [entry] {
        Resolved resolved;
        if (const auto root = Bookmark::resolve(entry.rootBookmark)) {
            resolved.root = root->path;
        }
        // The destination is resolved only for an output bookmark with no plain output path;
        // otherwise it stays default-constructed.
        if (entry.outputBookmark && !entry.outputPath) {
            resolved.destination = entry.resolveOutputDestination();
        }
        return resolved;
    }));
}

// Pushes the entry, the manager's current status and review count, and the resolved values into
// every child. It can run before a resolution finishes, and then shows the previous or default
// resolved values.
void WatchFolderRow::refresh() {
    const auto status = statusOf(m_manager, m_entry.id);
    m_switch->setChecked(m_entry.enabled);
    m_name->setText(displayName());
    m_pill->setState(status, m_entry.enabled);
    m_path->setText(m_entry.rootPath);
    const auto well = WatchFolderRowPresenter::outputWell(m_entry, m_destination);
    m_well->setPlaceholder(well.placeholder);
    // An empty path becomes no path, so the well shows its placeholder instead.
    m_well->setPath(well.path.isEmpty() ? std::nullopt : std::optional<QString>(well.path));
    m_review->setText(reviewLine());
    // The review and trouble lines are hidden while their text is empty, so they take no space in
    // the row.
    m_reviewLine->setVisible(!reviewLine().isEmpty());
    m_trouble->setText(troubleMessage());
    m_trouble->setVisible(!troubleMessage().isEmpty());
    m_opacity->setOpacity(opacity());
}

// Derived from the entry and the resolved root, so the name can change once resolution finishes.
QString WatchFolderRow::displayName() const {
    return WatchFolderRowPresenter::displayName(m_entry, m_resolvedRoot);
}

QString WatchFolderRow::pillLabel() const {
    return m_pill->label();
}

// Makes the same choice as the well: the path when there is one, otherwise the placeholder.
QString WatchFolderRow::outputWellText() const {
    const auto well = WatchFolderRowPresenter::outputWell(m_entry, m_destination);
    return well.path.isEmpty() ? well.placeholder : well.path;
}

QString WatchFolderRow::reviewLine() const {
    // A folder the manager has no reviews for counts as zero.
    return WatchFolderRowPresenter::reviewLine(m_manager.reviews().value(m_entry.id).size());
}

QString WatchFolderRow::troubleMessage() const {
    return WatchFolderRowPresenter::troubleMessage(statusOf(m_manager, m_entry.id));
}

double WatchFolderRow::opacity() const {
    return WatchFolderRowPresenter::opacity(m_entry.enabled);
}

void WatchFolderRow::openSettings() {
    // A closed popover is only waiting to be deleted: a new one starts afresh.
    if (m_settingsPopover && m_settingsPopover->isVisible()) {
        return;
    }
    // The id and a manager pointer are captured instead of the row, so the settings callback does
    // not touch the row itself.
    const QUuid id = m_entry.id;
    WatchFolderManager* manager = &m_manager;
    m_settingsPopover = new WatchSettingsPopover(
        m_entry.settings,
        [manager, id](const WatchFolderSettings& settings) {
            manager->updateSettings(settings, id);
        },
        m_settings);
    // The popover is parented to the gear button and popped up at its bottom edge.
    m_settingsPopover->popUp(PopoverFrame::Edge::bottom);
}

void WatchFolderRow::openReview() {
    // At most one sheet exists per row, and a further click while it exists just reopens it.
    if (!m_reviewSheet) {
        // The callback holds a guarded pointer, so a decision that arrives after the row is
        // destroyed is ignored.
        const QPointer<WatchFolderRow> self(this);
        m_reviewSheet = new WatchReviewSheet(
            m_manager, m_entry.id,
            [self](const WatchFolderCoordinator::ReviewRecord& record,
                   ProcessedGroupLedger::Resolution decision) {
                if (self) {
                    self->resolve(record, decision);
                }
            },
            window());
        // Closed by Cancel or any other way: the next opening starts afresh.
        connect(m_reviewSheet, &QDialog::finished, m_reviewSheet, &QObject::deleteLater);
        // A sheet outliving its row (the folder was removed) closes with it.
        connect(this, &QObject::destroyed, m_reviewSheet, &QObject::deleteLater);
    }
    m_reviewSheet->open();
}

void WatchFolderRow::resolve(const WatchFolderCoordinator::ReviewRecord& record,
                             ProcessedGroupLedger::Resolution decision) {
    // The decision is keyed by the record's history key and applies to this folder's id.
    m_manager.resolveReview(ReviewRecordPresenter::historyKey(record), m_entry.id, decision);
}

void WatchFolderRow::chooseOutputFolder() {
    const auto folder = m_chooser.chooseFolder(
        {QStringLiteral("Output"), QStringLiteral("Choose where this folder's joined files go.")});
    // Cancelling the chooser leaves the output folder as it was.
    if (folder) {
        m_manager.setOutputFolder(*folder, m_entry.id);
    }
}

// Page 0 of the stacked body is the empty state and page 1 is the scrolling list; showsEmptyState
// and syncRows both rely on that order.
WatchFoldersPanel::WatchFoldersPanel(WatchFolderManager& manager, FolderChooser& chooser,
                                     QWidget* parent)
    : QWidget(parent), m_manager(manager), m_chooser(chooser) {
    setMinimumSize(560, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_head = new QVSectionHead(QStringLiteral("Watch Folders"), this);
    auto* add = new QVButton(QStringLiteral("Add Folder\u2026"), QVButton::Kind::primary);
    add->setSymbol(Symbols::Symbol::plus);
    m_head->trailing()->addWidget(add);
    column->addWidget(m_head);
    column->addWidget(separator(this));

    m_body = new QStackedWidget(this);
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(40, 40, 40, 40);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* symbol = new SymbolView(Symbols::Symbol::eyeWarning, 40, 0.7, empty);
    auto* title = new QVText(QStringLiteral("No watch folders yet"), Palette::Role::textPrimary,
                             ControlDrawing::systemFont(14, QFont::DemiBold), empty);
    title->setAlignment(Qt::AlignCenter);
    auto* explanation =
        new QLabel(QStringLiteral("Add a folder and Quorvel will auto-stitch your footage the "
                                  "moment a complete set lands in it."),
                   empty);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setMaximumWidth(360);
    explanation->setFont(ControlDrawing::systemFont(12));
    QPalette textPalette = explanation->palette();
    // The explanation is coloured once, from the panel's palette at construction.
    textPalette.setColor(QPalette::WindowText,
                         Palette::color(Palette::Role::textTertiary, palette()));
    explanation->setPalette(textPalette);
    auto* emptyAdd = new QVButton(QStringLiteral("Add Folder\u2026"), QVButton::Kind::standard);
    emptyColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(explanation, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(4);
    emptyColumn->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The trailing stretch keeps rows packed at the top, and syncRows inserts holders before it,
    // at indices 0 to n−1.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(list);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    connect(add, &QAbstractButton::clicked, this, &WatchFoldersPanel::addFolder);
    connect(emptyAdd, &QAbstractButton::clicked, this, &WatchFoldersPanel::addFolder);
    // Entry changes rebuild the list, while status and review changes only refresh the rows that
    // exist.
    connect(&m_manager, &WatchFolderManager::entriesChanged, this, &WatchFoldersPanel::syncRows);
    connect(&m_manager, &WatchFolderManager::statusesChanged, this,
            &WatchFoldersPanel::refreshRows);
    connect(&m_manager, &WatchFolderManager::reviewsChanged, this, &WatchFoldersPanel::refreshRows);
    syncRows();
}

void WatchFoldersPanel::addFolder() {
    const auto folder = m_chooser.chooseFolder(
        {QStringLiteral("Watch"), QStringLiteral("Choose a folder to watch.")});
    if (!folder) {
        return;
    }
    // A rejected folder shows the manager's reason; a cancelled chooser does nothing.
    const auto result = m_manager.addFolder(*folder);
    if (!result.added) {
        showRejection(result.rejection);
    }
}

void WatchFoldersPanel::showRejection(const QString& reason) {
    // m_rejectionReason holds the reason only while the box is open. rejectionShown fires before
    // exec blocks, so a listener can read the reason while the box is up.
    m_rejectionReason = reason;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Can\u2019t add that folder"), QString(),
                    QMessageBox::NoButton, this);
    // The reason names a folder: outside text, shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.setText(reason);
    // The only button has the reject role, so Escape and closing the window end the box the same
    // way as OK.
    box.addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    emit rejectionShown(reason);
    box.exec();
    // Any way of closing it clears the reason.
    m_rejectionReason.reset();
}

QString WatchFoldersPanel::countText() const {
    return QString::number(m_manager.entries().size());
}

bool WatchFoldersPanel::showsEmptyState() const {
    return m_body->currentIndex() == 0;
}

QList<WatchFolderRow*> WatchFoldersPanel::rows() const {
    // Rows come in the manager's order rather than the hash's, and entries without a row are
    // skipped.
    QList<WatchFolderRow*> ordered;
    for (const WatchFolderEntry& entry : m_manager.entries()) {
        if (auto* row = m_rows.value(entry.id)) {
            ordered.append(row);
        }
    }
    return ordered;
}

// For each entry in the manager's order, reuses or creates its row and moves its holder to that
// index, then removes rows whose ids are gone. Example: entries [B, A] after [A, B] move B's
// holder to 0 and A's to 1, and both row widgets keep their state.
void WatchFoldersPanel::syncRows() {
    const QList<WatchFolderEntry>& entries = m_manager.entries();
    QSet<QUuid> present;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const WatchFolderEntry& entry = entries[index];
        present.insert(entry.id);
        WatchFolderRow* row = m_rows.value(entry.id);
        if (!row) {
            row = new WatchFolderRow(m_manager, m_chooser, entry);
            m_rows.insert(entry.id, row);
        } else {
            row->setEntry(entry);
        }
        // Rows keep the manager's order; each carries its separator.
        QWidget* holder = row->parentWidget() && row->parentWidget() != m_rowsLayout->parentWidget()
                              ? row->parentWidget()
                              : nullptr;
        // A new row has no parent yet, so only a new row gets a holder; an existing row's parent
        // is the holder it was given then.
        if (!holder) {
            holder = new QWidget;
            auto* stack = new QVBoxLayout(holder);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(0);
            stack->addWidget(row);
            stack->addWidget(separator(this));
        }
        // Removing first makes the insert a move of the holder to position index.
        m_rowsLayout->removeWidget(holder);
        m_rowsLayout->insertWidget(int(index), holder);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            // Deleting the holder also deletes the row and its separator, its children, which
            // closes any review sheet of that row. Hiding the row takes it out of view before the
            // deferred deletion runs.
            it.value()->parentWidget()->deleteLater();
            it.value()->hide();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    m_head->setCount(countText());
    // The empty page is shown exactly when the manager has no entries.
    m_body->setCurrentIndex(entries.isEmpty() ? 0 : 1);
}

void WatchFoldersPanel::refreshRows() {
    // as_const keeps the hash from detaching while it is iterated.
    for (WatchFolderRow* row : std::as_const(m_rows)) {
        row->refresh();
    }
}

WatchFoldersWindow::WatchFoldersWindow(WatchFolderManager& manager, FolderChooser& chooser,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Watch Folders"));
    setObjectName(QStringLiteral("watch-folders"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_panel = new WatchFoldersPanel(manager, chooser, this);
    column->addWidget(m_panel);
    resize(620, 460);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::color(Palette::Role::background, palette()));
    setPalette(background);
}
