/*
 * Shows the queue as a painted list. QueueModel reads the QueueManager's jobs directly and
 * forwards the job store's before and after signals as row changes. QueueRowDelegate paints each
 * row from static geometry functions. The section's event filter hit-tests clicks and tooltips
 * against the same rectangles, so drawing and hit areas stay in step. QueueSection owns the model,
 * the delegate, the disclosure loader and a timecode panel, placed as an index widget under each
 * open row. Two timers keep live parts moving: the model repaints the current job every second
 * while processing, and the section repaints verifying seals every 50 ms.
 */
#include "Views/QueueSection.h"

#include "Platform/FileManagerReveal.h"
#include "Queue/QueueManager.h"
#include "Views/ControlDrawing.h"
#include "Views/Models/JobStatusTint.h"
#include "Views/Models/QueueRowPresenter.h"
#include "Views/Models/VerificationPresenter.h"
#include "Views/Symbols.h"
#include "Views/TimecodeDisclosureLoader.h"
#include "Views/TimecodeDisclosurePanel.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

using namespace ControlDrawing;

// --- model -------------------------------------------------------------------------------

QueueModel::QueueModel(QueueManager& queue, QObject* parent)
    : QAbstractListModel(parent), m_queue(queue) {
    // The rows are the store's rows: each announcement comes before and after
    // the change it names, so the model never holds a copy to keep in step.
    const JobStore& store = m_queue.jobStore();
    connect(&store, &JobStore::jobsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&store, &JobStore::jobsInserted, this, [this] { endInsertRows(); });
    connect(&store, &JobStore::jobsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(&store, &JobStore::jobsRemoved, this, [this] { endRemoveRows(); });
    connect(&store, &JobStore::jobsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&store, &JobStore::jobsReset, this, [this] { endResetModel(); });
    // A single job's change repaints only its row.
    connect(&store, &JobStore::jobChanged, this,
            [this](int row) { emit dataChanged(index(row), index(row)); });
    // While processing, the current job's row is marked changed every second, so its time-left
    // text advances and any open panel refreshes through rowsChanged.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &QueueModel::tick);
    auto follow = [this] {
        if (m_queue.isProcessing())
            m_ticker.start();
        else
            m_ticker.stop();
    };
    connect(&m_queue, &QueueManager::isProcessingChanged, this, follow);
    // Run once so the ticker already matches the queue's state at construction.
    follow();
}

void QueueModel::tick() {
    // With no current job, or a current job that is no longer listed, nothing is repainted.
    const std::optional<QUuid>& current = m_queue.currentJobId();
    if (!current)
        return;
    if (const std::optional<int> row = rowOf(*current))
        emit dataChanged(index(*row), index(*row));
}

std::optional<int> QueueModel::rowOf(const QUuid& id) const {
    const std::optional<qsizetype> at = m_queue.indexOfJob(id);
    return at ? std::optional<int>(int(*at)) : std::nullopt;
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_queue.jobs().size());
}

// Rows outside the list give null, and every caller checks for it. The pointer points into the
// queue's job list, so it should be used before that list next changes.
const ConversionJob* QueueModel::job(int row) const {
    if (row < 0 || row >= m_queue.jobs().size())
        return nullptr;
    return &m_queue.jobs().at(row);
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    const ConversionJob* job = index.isValid() ? this->job(index.row()) : nullptr;
    if (!job)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return job->outputFileName();
    case Qt::ToolTipRole:
        // Only a failed job has a tooltip, its failure message; the empty string for the others
        // means no tooltip in the event filter.
        return job->status.type() == JobStatus::Type::failed ? job->status.message() : QString();
    case JobIdRole:
        return job->id;
    default:
        return {};
    }
}

// --- row -----------------------------------------------------------------------------------

namespace {

// The main line is 34 tall, plus 18 for a destination line. From the right, a row holds 16
// padding, 52 for buttons, 12 spacing, a 140-wide column, 12 spacing and 84 for the status.
constexpr double mainLineHeight = 34;
constexpr double destinationLineHeight = 18;
constexpr double padding = 16;
constexpr double spacing = 12;
constexpr double statusWidth = 84;
constexpr double columnWidth = 140;
constexpr double actionsWidth = 52;
constexpr double actionSize = 16;

// The return after the switch covers a value outside the enum.
Fill fillOf(QueueRowPresenter::BarFill fill) {
    switch (fill) {
    case QueueRowPresenter::BarFill::running:
        return Fill::running;
    case QueueRowPresenter::BarFill::done:
        return Fill::done;
    case QueueRowPresenter::BarFill::failed:
        return Fill::failed;
    }
    return Fill::running;
}

// The 16-high button strip at the row's right, centred on the main line: for a row at top 0 its
// top is (34 − 16) / 2 = 9.
QRectF actionsArea(const QRect& rowRect) {
    const QRectF row = QRectF(rowRect).adjusted(padding, 0, -padding, 0);
    return {row.right() - actionsWidth, row.top() + (mainLineHeight - actionSize) / 2, actionsWidth,
            actionSize};
}

// 26 is the 14-pixel chevron plus 12 spacing, so an open panel starts under the file name.
constexpr double panelIndent = 26;
constexpr double panelBottom = 8;

// A running verification turns its seal once a second, clockwise; every other
// state stands upright.
void paintSeal(QPainter& painter, const QRectF& rect, const ConversionJob& job,
               Palette::Appearance appearance) {
    using VerificationPresenter::Symbol;
    // Any seal symbol without a case here is drawn as a question mark.
    const VerificationPresenter::Seal seal =
        VerificationPresenter::seal(job.verificationStatus, job.isDeepVerifying);
    Symbols::Symbol symbol = Symbols::Symbol::questionmarkCircle;
    switch (seal.symbol) {
    case Symbol::circlePath:
        symbol = Symbols::Symbol::circlePath;
        break;
    case Symbol::checkmarkSeal:
        symbol = Symbols::Symbol::checkmarkSealFill;
        break;
    case Symbol::exclamationSeal:
        symbol = Symbols::Symbol::exclamationSealFill;
        break;
    case Symbol::xmarkSeal:
        symbol = Symbols::Symbol::xmarkSealFill;
        break;
    default:
        break;
    }
    painter.save();
    if (seal.spins) {
        // The angle comes from the milliseconds into the current second: 250 ms gives 90°. The
        // section's 50 ms spinner repaints the seal to make it turn.
        const qint64 phase = QDateTime::currentMSecsSinceEpoch() % 1000;
        // Rotates about the seal's centre instead of the painter's origin.
        painter.translate(rect.center());
        painter.rotate(360.0 * double(phase) / 1000.0);
        painter.translate(-rect.center());
    }
    Symbols::draw(painter, symbol, rect, Palette::color(seal.tint, appearance));
    painter.restore();
}

} // namespace

QueueRowDelegate::QueueRowDelegate(QueueModel& model, ConversionViewModel& viewModel,
                                   QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_viewModel(viewModel),
      m_tint([](const ConversionJob&, Palette::Appearance appearance) {
          return Palette::textSecondary(appearance);
      }) {}

// The order is always retry, reveal, remove. Example: a failed job with outputs gets all three, a
// completed job with outputs only reveal, and a running job none.
QList<QueueRowAction> QueueRowDelegate::actions(const ConversionJob& job) {
    using Type = JobStatus::Type;
    const Type status = job.status.type();
    QList<QueueRowAction> list;
    if (status == Type::cancelled || status == Type::failed)
        list.append(QueueRowAction::retry);
    if (!job.actualOutputPathStrings.isEmpty())
        list.append(QueueRowAction::reveal);
    if (status == Type::pending || status == Type::cancelled || status == Type::failed)
        list.append(QueueRowAction::remove);
    return list;
}

// Buttons are placed leftwards from the strip's right edge, 16 wide with 4 between them, while
// keeping the list's left-to-right order. Example: with three actions and a right edge at 500,
// remove covers 484–500, reveal 464–480 and retry 444–460.
QList<std::pair<QueueRowAction, QRectF>> QueueRowDelegate::actionRects(const ConversionJob& job,
                                                                       const QRect& rowRect) {
    const QList<QueueRowAction> list = actions(job);
    const QRectF area = actionsArea(rowRect);
    QList<std::pair<QueueRowAction, QRectF>> rects;
    double right = area.right();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        rects.prepend({list[i], QRectF(right - actionSize, area.top(), actionSize, actionSize)});
        right -= actionSize + 4;
    }
    return rects;
}

// Only pending jobs are marked, and only while an output folder is set; the job's destination
// folder is compared with it through canonicalPathsDiffer.
bool QueueRowDelegate::targetsDifferentOutput(const ConversionJob& job) const {
    if (job.status.type() != JobStatus::Type::pending)
        return false;
    const std::optional<QString>& output = m_viewModel.outputFolder();
    if (!output)
        return false;
    return QueueManager::canonicalPathsDiffer(QFileInfo(job.destinationPathString).path(), output);
}

// A 14-pixel square at the left padding, its top 10 below the row's top to centre it on the
// 34-high line.
QRectF QueueRowDelegate::chevronRect(const QRect& rowRect) {
    const double left = rowRect.left() + padding;
    return {left, rowRect.top() + (mainLineHeight - 14) / 2, 14, 14};
}

QueueRowDelegate::NameGeometry QueueRowDelegate::nameGeometry(const ConversionJob& job,
                                                              const QRect& rowRect) {
    const QRectF line(rowRect.left() + padding, rowRect.top(), rowRect.width() - 2 * padding,
                      mainLineHeight);
    // The same column arithmetic as paint, so the name box the tooltip tests matches the drawn
    // one.
    const double statusLeft =
        line.right() - actionsWidth - spacing - columnWidth - spacing - statusWidth;
    const double nameLeft = line.left() + 14 + spacing;
    // Example: a 1000-wide row has its line from 16 to 984, so statusLeft is 684 and nameLeft 42.
    // Then 684 − 42 − 200 = 442 is clamped to 420. An 800-wide row gives 242, which stays as it
    // is.
    const double nameWidth = std::clamp(statusLeft - nameLeft - 200, 220.0, 420.0);
    NameGeometry geometry;
    geometry.font = systemFont(12, QFont::DemiBold);
    const QFontMetricsF metrics(geometry.font);
    geometry.shown = metrics.elidedText(job.outputFileName(), Qt::ElideMiddle, nameWidth);
    // The mark follows the drawn text, not the whole box, so it sits right after a short name.
    const double shownWidth = std::min(nameWidth, metrics.horizontalAdvance(geometry.shown));
    geometry.rect = QRectF(nameLeft, line.top(), nameWidth, mainLineHeight);
    geometry.mark = QRectF(nameLeft + shownWidth + spacing, line.center().y() - 6, 12, 12);
    return geometry;
}

QRectF QueueRowDelegate::sealRect(const ConversionJob& job, const QRect& rowRect) {
    const QList<std::pair<QueueRowAction, QRectF>> rects = actionRects(job, rowRect);
    // The seal sits 4 pixels left of the leftmost button, or against the strip's right edge when
    // the job has no buttons.
    const double right =
        rects.isEmpty() ? actionsArea(rowRect).right() : rects.first().second.left() - 4;
    return {right - actionSize, rowRect.top() + (mainLineHeight - actionSize) / 2, actionSize,
            actionSize};
}

double QueueRowDelegate::linesHeight(const ConversionJob& job) const {
    // 34 for a plain row, 52 when a destination line is added under it.
    return mainLineHeight + (targetsDifferentOutput(job) ? destinationLineHeight : 0);
}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const ConversionJob* job = m_model.job(index.row());
    if (!job) {
        // A row without a job gets the height of one main line.
        return {600, int(mainLineHeight)};
    }
    double height = linesHeight(*job);
    // An open row adds its panel's height plus 8 below it; an open row whose panel is not yet
    // attached adds 0 + 8.
    if (const std::optional<int> panel = m_panelHeight ? m_panelHeight(job->id) : std::nullopt) {
        height += *panel + panelBottom;
    }
    return {600, int(std::ceil(height))};
}

void QueueRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    // The panel sits under the row's lines, starting under the file name.
    const ConversionJob* job = m_model.job(index.row());
    if (!job) {
        return;
    }
    const QRect row = option.rect;
    // The panel starts below the row's lines, indented 16 + 26, and leaves panelBottom free at the
    // row's bottom. Widths and heights never go below 0.
    const int top = row.top() + int(std::ceil(linesHeight(*job)));
    const int left = row.left() + int(padding + panelIndent);
    editor->setGeometry(left, top, std::max(0, row.right() - int(padding) - left),
                        std::max(0, row.bottom() - int(panelBottom) - top + 1));
}

void QueueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const ConversionJob* job = m_model.job(index.row());
    if (!job)
        return;
    const Palette::Appearance appearance = Palette::appearanceOf(option.palette);
    QueueManager& queue = m_model.queue();
    const QRectF row = QRectF(option.rect).adjusted(padding, 0, -padding, 0);
    const QRectF line(row.left(), row.top(), row.width(), mainLineHeight);
    const double middle = line.center().y();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Palette::overlaySubtle(appearance));
    painter->drawLine(QPointF(option.rect.left(), option.rect.bottom() + 0.5),
                      QPointF(option.rect.right(), option.rect.bottom() + 0.5));

    // Each painted row asks the loader for its job's disclosure, so loading follows what is on
    // screen.
    if (m_disclosures) {
        m_disclosures->request(*job);
    }
    const bool open = m_panelHeight && m_panelHeight(job->id).has_value();
    // The hover states use the cursor's current position; the event filter repaints the viewport
    // on each mouse move so they follow it.
    const QPoint mouse = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint();
    const QRectF chevron = chevronRect(option.rect);
    Symbols::draw(*painter, open ? Symbols::Symbol::chevronDown : Symbols::Symbol::chevronRight,
                  chevron.adjusted(1, 1, -1, -1),
                  chevron.contains(mouse) ? Palette::textPrimary(appearance)
                                          : Palette::textTertiary(appearance),
                  1.2);

    const bool marked = targetsDifferentOutput(*job);
    // Fixed columns from the right: buttons, progress column, status.
    const double actionsLeft = line.right() - actionsWidth;
    const double columnLeft = actionsLeft - spacing - columnWidth;
    const double statusLeft = columnLeft - spacing - statusWidth;

    // File name, 220 to 420 wide, shortened in the middle.
    const NameGeometry name = nameGeometry(*job, option.rect);
    painter->setFont(name.font);
    painter->setPen(Palette::textPrimary(appearance));
    painter->drawText(name.rect, Qt::AlignLeft | Qt::AlignVCenter, name.shown);
    // Without a mark the bar starts where the mark would be; with one it starts 12 past the mark.
    double barLeft = name.mark.left();
    if (marked) {
        Symbols::draw(*painter, Symbols::Symbol::exclamationTriangleFill, name.mark,
                      Palette::amber(appearance));
        barLeft = name.mark.right() + spacing;
    }

    // Bar in what is left.
    const QRectF barRect(barLeft, middle - 2.5, std::max(0.0, statusLeft - spacing - barLeft), 5);
    if (const auto bar = QueueRowPresenter::bar(*job); bar && barRect.width() > 0)
        paintProgressBar(*painter, barRect, bar->fraction, fillOf(bar->fill), appearance);

    // Status.
    painter->setFont(systemFont(11, QueueRowPresenter::statusIsSemibold(*job) ? QFont::DemiBold
                                                                              : QFont::Normal));
    // The tint comes from the function set with setStatusTint, which QueueSection sets from the
    // job's status and verification.
    painter->setPen(m_tint(*job, appearance));
    painter->drawText(
        QRectF(statusLeft, line.top(), statusWidth, mainLineHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter->font())
            .elidedText(QueueRowPresenter::statusText(*job), Qt::ElideRight, statusWidth));

    // Progress column.
    const QRectF columnRect(columnLeft, line.top(), columnWidth, mainLineHeight);
    switch (QueueRowPresenter::column(*job, queue.currentJobId())) {
    case QueueRowPresenter::Column::progressLine: {
        QStringList parts;
        if (const auto speed = QueueRowPresenter::speedText(queue.activeMetrics()))
            parts.append(*speed);
        if (const auto left = QueueRowPresenter::timeLeftText(*job, queue.currentJobEstimate(),
                                                              QDateTime::currentDateTimeUtc()))
            parts.append(*left);
        painter->setFont(systemFont(11));
        painter->setPen(Palette::textSecondary(appearance));
        painter->drawText(columnRect, Qt::AlignLeft | Qt::AlignVCenter,
                          parts.join(QStringLiteral("  ")));
        break;
    }
    case QueueRowPresenter::Column::nothing:
        break;
    case QueueRowPresenter::Column::metaLine: {
        const QueueRowPresenter::MetaLine meta = QueueRowPresenter::metaLine(*job);
        const QFont countFont = systemFont(10, QFont::DemiBold);
        painter->setPen(Palette::textTertiary(appearance));
        painter->setFont(countFont);
        painter->drawText(columnRect, Qt::AlignLeft | Qt::AlignVCenter, meta.count);
        // The rest of the meta line starts 6 pixels after the count's drawn width.
        const double rest = QFontMetricsF(countFont).horizontalAdvance(meta.count) + 6;
        painter->setFont(systemFont(11));
        painter->drawText(columnRect.adjusted(rest, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("· %1 · %2").arg(meta.duration, meta.bytes));
        break;
    }
    }

    // Seal and buttons.
    if (job->status.type() == JobStatus::Type::completed) {
        paintSeal(*painter, sealRect(*job, option.rect), *job, appearance);
    }
    for (const auto& [action, rect] : actionRects(*job, option.rect)) {
        // The table is read with the action's enum value as its index, in the order retry, reveal,
        // remove; the tooltip table in eventFilter keeps the same order.
        static const Symbols::Symbol symbols[] = {Symbols::Symbol::arrowClockwise,
                                                  Symbols::Symbol::magnifyingglass,
                                                  Symbols::Symbol::xmark};
        paintIconButton(*painter, rect, symbols[int(action)], rect.contains(mouse), false,
                        appearance);
    }

    // Destination line of a job aimed elsewhere.
    if (marked) {
        const QFont font = systemFont(11);
        painter->setFont(font);
        painter->setPen(Palette::amber(appearance));
        // The destination line sits just under the main line, 12 high and indented 26 to line up
        // with the name.
        const QRectF rect(row.left() + 26, line.bottom(), row.width() - 26,
                          destinationLineHeight - 6);
        const QString text = QStringLiteral("⚠ → ") + QFileInfo(job->destinationPathString).path() +
                             QStringLiteral("  (≠ current output)");
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width()));
    }
    painter->restore();
}

// --- restore banner ------------------------------------------------------------------------

RestoreBanner::RestoreBanner(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_sentence = new QVText(QString(), Palette::Role::textSecondary, systemFont(11), this);
    m_clearPending =
        new QVButton(QStringLiteral("Clear pending"), QVButton::Kind::ghost, false, this);
    m_dismiss = new QVButton(QStringLiteral("Dismiss"), QVButton::Kind::ghost, false, this);
    row->addWidget(m_sentence);
    row->addStretch(1);
    row->addWidget(m_clearPending);
    row->addWidget(m_dismiss);
    connect(m_clearPending, &QAbstractButton::clicked, this, &RestoreBanner::clearPendingRequested);
    connect(m_dismiss, &QAbstractButton::clicked, this, &RestoreBanner::dismissRequested);
}

// Example: 1 gives "Restored 1 job from last session", 3 gives "Restored 3 jobs from last
// session".
QString RestoreBanner::sentence(int count) {
    return QStringLiteral("Restored ") + QString::asprintf("%lld", qlonglong(count)) +
           QStringLiteral(" job") + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" from last session");
}

void RestoreBanner::setCount(int count) {
    m_sentence->setText(sentence(count));
}

void RestoreBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceRaised(palette()));
}

// --- section ---------------------------------------------------------------------------------

QueueSection::QueueSection(ConversionViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_queue(viewModel.queue()),
      m_disclosures(new TimecodeDisclosureLoader(viewModel.queue(), this)),
      m_revealFile([](const QString& path) { FileManagerReveal::reveal(path); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_head = new QVSectionHead(QStringLiteral("Queue"), this);
    m_clearFinished =
        new QVButton(QStringLiteral("Clear Finished"), QVButton::Kind::ghost, false, m_head);
    m_clearQueue =
        new QVButton(QStringLiteral("Clear Queue"), QVButton::Kind::ghost, false, m_head);
    m_clearQueue->setToolTip(QStringLiteral(
        "Remove all jobs (a running job keeps going — press Stop first to abandon it)"));
    m_head->trailing()->setSpacing(8);
    m_head->trailing()->addWidget(m_clearFinished);
    m_head->trailing()->addWidget(m_clearQueue);
    column->addWidget(m_head);

    m_empty = new QVText(
        QStringLiteral("No jobs yet — select recordings above and press “Add to Queue”."),
        Palette::Role::textTertiary, systemFont(12), this);
    m_empty->setContentsMargins(16, 18, 16, 18);
    column->addWidget(m_empty, 0, Qt::AlignTop | Qt::AlignLeft);

    m_banner = new RestoreBanner(this);
    column->addWidget(m_banner);
    // The flag keeps the banner hidden for the rest of this section's life, even when refresh
    // finds restored jobs again.
    connect(m_banner, &RestoreBanner::dismissRequested, this, [this] {
        m_bannerDismissed = true;
        refresh();
    });
    // Clearing the restored pending jobs also dismisses the banner.
    connect(m_banner, &RestoreBanner::clearPendingRequested, this, [this] {
        m_bannerDismissed = true;
        m_queue.clearRestoredPendingJobs();
        refresh();
    });

    m_list = paintedListView(this);
    m_model = new QueueModel(m_queue, this);
    m_delegate = new QueueRowDelegate(*m_model, m_viewModel, m_list);
    m_delegate->setStatusTint([](const ConversionJob& job, Palette::Appearance appearance) {
        return Palette::color(jobStatusTint(job.status, job.verificationStatus), appearance);
    });
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The viewport filter handles hover repaints, chevron and button clicks, and every row
    // tooltip.
    m_list->viewport()->installEventFilter(this);
    m_delegate->setDisclosureLoader(m_disclosures);
    // No height means the row is closed; an open row whose panel is not yet built reports 0.
    m_delegate->setPanelHeight([this](const QUuid& id) -> std::optional<int> {
        if (!m_open.contains(id)) {
            return std::nullopt;
        }
        const TimecodeDisclosurePanel* panel = m_panels.value(id);
        return panel ? panel->sizeHint().height() : 0;
    });
    connect(m_disclosures, &TimecodeDisclosureLoader::loaded, this,
            &QueueSection::disclosureLoaded);
    // Any row change refreshes the panels of the changed rows.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &QueueSection::rowsChanged);
    // Any structural change builds missing panels and drops those of jobs that are gone.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &QueueSection::attachPanels);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &QueueSection::attachPanels);
    connect(m_model, &QAbstractItemModel::modelReset, this, &QueueSection::attachPanels);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &QueueSection::attachPanels);
    column->addWidget(m_list, 1);
    column->addStretch(0);

    connect(m_clearFinished, &QAbstractButton::clicked, &m_queue, &QueueManager::clearFinishedJobs);
    connect(m_clearQueue, &QAbstractButton::clicked, &m_queue, &QueueManager::clearQueue);
    connect(&m_queue, &QueueManager::jobsChanged, this, &QueueSection::refresh);
    connect(&m_queue, &QueueManager::isProcessingChanged, this, &QueueSection::refresh);
    // The different-folder marks follow the Output folder at once.
    connect(&m_viewModel, &ConversionViewModel::outputFolderChanged, this, [this] {
        m_list->doItemsLayout();
        m_list->viewport()->update();
    });
    // A verifying job's seal turns; only its square is drawn again.
    m_spinner.setInterval(50);
    connect(&m_spinner, &QTimer::timeout, this, &QueueSection::spin);
    refresh();
}

void QueueSection::refresh() {
    const qsizetype jobs = m_queue.jobs().size();
    // Example: 1 gives "1 job", 3 gives "3 jobs"; an empty queue shows no count.
    m_head->setCount(jobs == 0 ? std::nullopt
                               : std::optional<QString>(QStringLiteral("%1 %2").arg(jobs).arg(
                                     jobs == 1 ? QStringLiteral("job") : QStringLiteral("jobs"))));
    // Clear Finished appears once any job is completed or failed.
    m_clearFinished->setVisible(m_queue.completedJobCount() + m_queue.failedJobCount() >= 1);
    m_clearQueue->setVisible(jobs >= 1);
    m_empty->setVisible(jobs == 0);
    m_banner->setCount(m_queue.restoredJobCount());
    // The banner needs jobs, at least one restored job and no earlier dismissal.
    m_banner->setVisible(jobs > 0 && m_queue.restoredJobCount() >= 1 && !m_bannerDismissed);
    m_list->setVisible(jobs > 0);
    const bool verifying =
        std::any_of(m_queue.jobs().cbegin(), m_queue.jobs().cend(), [](const ConversionJob& job) {
            return job.status.type() == JobStatus::Type::completed &&
                   job.verificationStatus.type() == VerificationStatus::Type::verifying;
        });
    // start() is called only when the timer is idle, because calling it again would restart its
    // interval.
    if (verifying && !m_spinner.isActive())
        m_spinner.start();
    else if (!verifying)
        m_spinner.stop();
    m_disclosures->forgetGoneJobs();
}

void QueueSection::spin() {
    // Only the seal square, widened by 2 pixels on each side, of each visible verifying row is
    // repainted, not the whole row.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const ConversionJob* job = m_model->job(row);
        if (job && job->status.type() == JobStatus::Type::completed &&
            job->verificationStatus.type() == VerificationStatus::Type::verifying) {
            const QRect rect = m_list->visualRect(m_model->index(row));
            if (rect.intersects(m_list->viewport()->rect()))
                m_list->viewport()->update(
                    QueueRowDelegate::sealRect(*job, rect).toAlignedRect().adjusted(-2, -2, 2, 2));
        }
    }
}

QModelIndex QueueSection::indexOf(const QUuid& jobId) const {
    const std::optional<int> row = m_model->rowOf(jobId);
    return row ? m_model->index(*row) : QModelIndex();
}

void QueueSection::setOpen(const QUuid& jobId, bool open) {
    const QModelIndex index = indexOf(jobId);
    // Nothing happens for a job that is no longer listed, or when the row is already in the asked
    // state.
    if (!index.isValid() || open == m_open.contains(jobId))
        return;
    if (open) {
        m_open.insert(jobId);
        attachPanels();
    } else {
        m_open.remove(jobId);
        // The panel goes with the open state; its working value starts again next time.
        m_list->setIndexWidget(index, nullptr);
        m_panels.remove(jobId);
    }
    // The row's height changes, so the view is told to take a new size hint.
    emit m_delegate->sizeHintChanged(index);
}

void QueueSection::attachPanels() {
    QSet<QUuid> listed;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const ConversionJob* job = m_model->job(row);
        if (!job)
            continue;
        listed.insert(job->id);
        // Closed jobs and jobs that already have a panel are skipped, so calling this again builds
        // only what is missing.
        if (!m_open.contains(job->id) || m_panels.value(job->id))
            continue;
        auto* panel = new TimecodeDisclosurePanel(m_queue, job->id);
        panel->setDisclosure(m_disclosures->disclosure(job->id));
        // A persistent index keeps the height signal aimed at this job's row after rows above it
        // are added or removed.
        const QPersistentModelIndex index = m_model->index(row);
        connect(panel, &TimecodeDisclosurePanel::heightChanged, this, [this, index] {
            if (index.isValid())
                emit m_delegate->sizeHintChanged(index);
        });
        m_list->setIndexWidget(index, panel);
        // The row's own clicks stay with the section; the panel's keys are its own.
        panel->removeEventFilter(m_delegate);
        m_panels.insert(job->id, panel);
        // The row grows to fit the new panel.
        emit m_delegate->sizeHintChanged(index);
    }
    // A job that left the queue takes its open state with it.
    m_open.intersect(listed);
    // Panels of jobs that left the queue are dropped from the map, so m_panels holds only listed
    // jobs.
    m_panels.removeIf([&](const auto& entry) { return !listed.contains(entry.key()); });
}

void QueueSection::rowsChanged(const QModelIndex& top, const QModelIndex& bottom) {
    // Each changed row's open panel redraws from the queue, including the every-second tick of the
    // current job.
    for (int row = top.row(); row <= bottom.row(); ++row) {
        const ConversionJob* job = m_model->job(row);
        if (!job)
            continue;
        if (TimecodeDisclosurePanel* panel = m_panels.value(job->id))
            panel->refresh();
    }
}

void QueueSection::disclosureLoaded(const QUuid& jobId) {
    // A disclosure that finishes loading reaches the open panel at once; a closed job gets it when
    // its panel is next built.
    if (TimecodeDisclosurePanel* panel = m_panels.value(jobId))
        panel->setDisclosure(m_disclosures->disclosure(jobId));
}

void QueueSection::trigger(QueueRowAction action, const QUuid& jobId) {
    switch (action) {
    case QueueRowAction::retry:
        m_queue.retryJob(jobId);
        return;
    case QueueRowAction::remove:
        m_queue.removeJob(jobId);
        return;
    case QueueRowAction::reveal: {
        // The job is looked up again, because it may have left the queue or have no outputs by
        // now.
        const std::optional<qsizetype> at = m_queue.indexOfJob(jobId);
        if (!at || m_queue.jobs().at(*at).actualOutputPathStrings.isEmpty())
            return;
        // Only the first output is selected, never opened.
        m_revealFile(m_queue.jobs().at(*at).actualOutputPathStrings.first());
        return;
    }
    }
}

bool QueueSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        // Hover states are taken at paint time, so every move repaints the viewport; returning
        // false lets the view handle the move as well.
        m_list->viewport()->update();
        return false;
    }
    // Presses and other events go on to the view; actions fire on release.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::ToolTip)
        return false;
    const QPoint pos = event->type() == QEvent::ToolTip
                           ? static_cast<QHelpEvent*>(event)->pos()
                           : static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex index = m_list->indexAt(pos);
    // A point below the last row gives an invalid index, whose row −1 yields no job.
    const ConversionJob* job = m_model->job(index.row());
    if (!job)
        return false;
    const QRect rect = m_list->visualRect(index);
    // The chevron's hit area is 4 pixels wider than its drawing on each side, 22 by 22 in all.
    if (QueueRowDelegate::chevronRect(rect).adjusted(-4, -4, 4, 4).contains(pos)) {
        const bool open = m_open.contains(job->id);
        if (event->type() == QEvent::ToolTip) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               open ? QStringLiteral("Hide timecode detail")
                                    : QStringLiteral("Show timecode detail"),
                               m_list->viewport());
            // Consuming the event stops the view from showing its own tooltip over this one.
            return true;
        }
        setOpen(job->id, !open);
        return true;
    }
    // A release on a button triggers its action; a tooltip over it names the action.
    for (const auto& [action, area] : QueueRowDelegate::actionRects(*job, rect)) {
        if (!area.contains(pos))
            continue;
        if (event->type() == QEvent::ToolTip) {
            static const QString tips[] = {QStringLiteral("Retry"),
                                           QStringLiteral("Reveal in File Manager"),
                                           QStringLiteral("Remove from queue")};
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tips[int(action)],
                               m_list->viewport());
            return true;
        }
        trigger(action, job->id);
        return true;
    }
    // Tooltip precedence: the seal's help, then the different-folder mark, then the full
    // destination path over the name, else the failure message from the model.
    if (event->type() == QEvent::ToolTip) {
        QString tip = index.data(Qt::ToolTipRole).toString();
        const QueueRowDelegate::NameGeometry name = QueueRowDelegate::nameGeometry(*job, rect);
        if (job->status.type() == JobStatus::Type::completed &&
            QueueRowDelegate::sealRect(*job, rect).adjusted(-3, -3, 3, 3).contains(pos))
            tip = VerificationPresenter::seal(job->verificationStatus, job->isDeepVerifying).help;
        else if (m_delegate->targetsDifferentOutput(*job) &&
                 name.mark.adjusted(-3, -3, 3, 3).contains(pos))
            tip = QStringLiteral("This job targets a different folder than the current Output "
                                 "setting");
        else if (name.rect.contains(pos))
            tip = job->destinationPathString;
        // Converting to rich text keeps a path or message from being read as markup.
        if (!tip.isEmpty()) {
            // Outside text shows as it is.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               Qt::convertFromPlainText(tip), m_list->viewport());
            return true;
        }
    }
    return false;
}
