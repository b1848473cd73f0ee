#include "Views/QueueSection.h"

#include "Queue/QueueManager.h"
#include "Views/ControlDrawing.h"
#include "Views/Models/JobStatusTint.h"
#include "Views/Models/QueueRowPresenter.h"
#include "Views/Models/VerificationPresenter.h"
#include "Views/Symbols.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>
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
    connect(&store, &JobStore::jobChanged, this,
            [this](int row) { emit dataChanged(index(row), index(row)); });
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &QueueModel::tick);
    auto follow = [this] {
        if (m_queue.isProcessing())
            m_ticker.start();
        else
            m_ticker.stop();
    };
    connect(&m_queue, &QueueManager::isProcessingChanged, this, follow);
    follow();
}

void QueueModel::tick() {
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
    return parent.isValid() ? 0 : int(m_queue.jobs().size());
}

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
        return job->status.type() == JobStatus::Type::failed ? job->status.message() : QString();
    case JobIdRole:
        return job->id;
    default:
        return {};
    }
}

// --- row -----------------------------------------------------------------------------------

namespace {

constexpr double mainLineHeight = 34;
constexpr double destinationLineHeight = 18;
constexpr double padding = 16;
constexpr double spacing = 12;
constexpr double statusWidth = 84;
constexpr double columnWidth = 140;
constexpr double actionsWidth = 52;
constexpr double actionSize = 16;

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

QRectF actionsArea(const QRect& rowRect) {
    const QRectF row = QRectF(rowRect).adjusted(padding, 0, -padding, 0);
    return {row.right() - actionsWidth, row.top() + (mainLineHeight - actionSize) / 2, actionsWidth,
            actionSize};
}

// Plain glyphs where the symbol set has no drawing of its own.
void paintGlyph(QPainter& painter, const QRectF& rect, const QString& glyph, const QColor& color,
                double size) {
    painter.setPen(color);
    painter.setFont(systemFont(size, QFont::DemiBold));
    painter.drawText(rect, Qt::AlignCenter, glyph);
}

void paintSeal(QPainter& painter, const QRectF& rect, const ConversionJob& job,
               Palette::Appearance appearance) {
    using VerificationPresenter::Symbol;
    const VerificationPresenter::Seal seal =
        VerificationPresenter::seal(job.verificationStatus, job.isDeepVerifying);
    const QColor tint = Palette::color(seal.tint, appearance);
    switch (seal.symbol) {
    case Symbol::questionmarkCircle:
        Symbols::draw(painter, Symbols::Symbol::questionmarkCircle, rect, tint);
        return;
    case Symbol::checkmarkSeal:
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
        Symbols::draw(painter, Symbols::Symbol::checkmark, rect.adjusted(4, 4, -4, -4), Qt::white,
                      1.4);
        return;
    case Symbol::xmarkSeal:
        Symbols::draw(painter, Symbols::Symbol::xmarkCircleFill, rect, tint);
        return;
    case Symbol::exclamationSeal:
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
        paintGlyph(painter, rect, QStringLiteral("!"), Qt::white, 11);
        return;
    default:
        paintGlyph(painter, rect, QStringLiteral("⟳"), tint, 13);
        return;
    }
}

} // namespace

QueueRowDelegate::QueueRowDelegate(QueueModel& model, ConversionViewModel& viewModel,
                                   QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_viewModel(viewModel),
      m_tint([](const ConversionJob&, Palette::Appearance appearance) {
          return Palette::textSecondary(appearance);
      }) {}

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

bool QueueRowDelegate::targetsDifferentOutput(const ConversionJob& job) const {
    if (job.status.type() != JobStatus::Type::pending)
        return false;
    const std::optional<QString>& output = m_viewModel.outputFolder();
    if (!output)
        return false;
    return QueueManager::canonicalPathsDiffer(QFileInfo(job.destinationPathString).path(), output);
}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const ConversionJob* job = m_model.job(index.row());
    const bool marked = job && targetsDifferentOutput(*job);
    return {600, int(mainLineHeight + (marked ? destinationLineHeight : 0))};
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

    const bool marked = targetsDifferentOutput(*job);
    // Fixed columns from the right: buttons, progress column, status.
    const double actionsLeft = line.right() - actionsWidth;
    const double columnLeft = actionsLeft - spacing - columnWidth;
    const double statusLeft = columnLeft - spacing - statusWidth;

    // File name, 220 to 420 wide, shortened in the middle.
    const double nameLeft = line.left() + 14 + spacing;
    const double nameWidth = std::clamp(statusLeft - nameLeft - 200, 220.0, 420.0);
    const QFont nameFont = systemFont(12, QFont::DemiBold);
    painter->setFont(nameFont);
    painter->setPen(Palette::textPrimary(appearance));
    const QString name =
        QFontMetricsF(nameFont).elidedText(job->outputFileName(), Qt::ElideMiddle, nameWidth);
    painter->drawText(QRectF(nameLeft, line.top(), nameWidth, mainLineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    double barLeft =
        nameLeft + std::min(nameWidth, QFontMetricsF(nameFont).horizontalAdvance(name)) + spacing;
    if (marked) {
        paintGlyph(*painter, QRectF(barLeft, middle - 7, 14, 14), QStringLiteral("⚠"),
                   Palette::amber(appearance), 11);
        barLeft += 14 + spacing;
    }

    // Bar in what is left.
    const QRectF barRect(barLeft, middle - 2.5, std::max(0.0, statusLeft - spacing - barLeft), 5);
    if (const auto bar = QueueRowPresenter::bar(*job); bar && barRect.width() > 0)
        paintProgressBar(*painter, barRect, bar->fraction, fillOf(bar->fill), appearance);

    // Status.
    painter->setFont(systemFont(11, QueueRowPresenter::statusIsSemibold(*job) ? QFont::DemiBold
                                                                              : QFont::Normal));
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
        const double rest = QFontMetricsF(countFont).horizontalAdvance(meta.count) + 6;
        painter->setFont(systemFont(11));
        painter->drawText(columnRect.adjusted(rest, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("· %1 · %2").arg(meta.duration, meta.bytes));
        break;
    }
    }

    // Seal and buttons.
    const QPoint mouse = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint();
    if (job->status.type() == JobStatus::Type::completed) {
        const QList<std::pair<QueueRowAction, QRectF>> rects = actionRects(*job, option.rect);
        const double right =
            rects.isEmpty() ? actionsArea(option.rect).right() : rects.first().second.left() - 4;
        paintSeal(*painter,
                  QRectF(right - actionSize, middle - actionSize / 2, actionSize, actionSize), *job,
                  appearance);
    }
    for (const auto& [action, rect] : actionRects(*job, option.rect)) {
        const bool hovered = rect.contains(mouse);
        if (action == QueueRowAction::reveal) {
            paintIconButton(*painter, rect, Symbols::Symbol::magnifyingglass, hovered, false,
                            appearance);
        } else {
            paintGlyph(*painter, rect,
                       action == QueueRowAction::retry ? QStringLiteral("↻") : QStringLiteral("✕"),
                       hovered ? Palette::textPrimary(appearance)
                               : Palette::textSecondary(appearance),
                       12);
        }
    }

    // Destination line of a job aimed elsewhere.
    if (marked) {
        const QFont font = systemFont(11);
        painter->setFont(font);
        painter->setPen(Palette::amber(appearance));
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
    : QWidget(parent), m_viewModel(viewModel), m_queue(viewModel.queue()) {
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
    connect(m_banner, &RestoreBanner::dismissRequested, this, [this] {
        m_bannerDismissed = true;
        refresh();
    });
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
    m_list->viewport()->installEventFilter(this);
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
    refresh();
}

void QueueSection::refresh() {
    const qsizetype jobs = m_queue.jobs().size();
    m_head->setCount(jobs == 0 ? std::nullopt
                               : std::optional<QString>(QStringLiteral("%1 %2").arg(jobs).arg(
                                     jobs == 1 ? QStringLiteral("job") : QStringLiteral("jobs"))));
    m_clearFinished->setVisible(m_queue.completedJobCount() + m_queue.failedJobCount() >= 1);
    m_clearQueue->setVisible(jobs >= 1);
    m_empty->setVisible(jobs == 0);
    m_banner->setCount(m_queue.restoredJobCount());
    m_banner->setVisible(jobs > 0 && m_queue.restoredJobCount() >= 1 && !m_bannerDismissed);
    m_list->setVisible(jobs > 0);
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
        const std::optional<qsizetype> at = m_queue.indexOfJob(jobId);
        if (!at || m_queue.jobs().at(*at).actualOutputPathStrings.isEmpty())
            return;
        // The folder that holds the first output, never the file itself.
        const QString first = m_queue.jobs().at(*at).actualOutputPathStrings.first();
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(first).absolutePath()));
        return;
    }
    }
}

bool QueueSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        m_list->viewport()->update();
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::ToolTip)
        return false;
    const QPoint pos = event->type() == QEvent::ToolTip
                           ? static_cast<QHelpEvent*>(event)->pos()
                           : static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex index = m_list->indexAt(pos);
    const ConversionJob* job = m_model->job(index.row());
    if (!job)
        return false;
    const QRect rect = m_list->visualRect(index);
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
    if (event->type() == QEvent::ToolTip) {
        QString tip = index.data(Qt::ToolTipRole).toString();
        if (job->status.type() == JobStatus::Type::completed)
            tip = VerificationPresenter::seal(job->verificationStatus, job->isDeepVerifying).help;
        if (!tip.isEmpty()) {
            // Outside text shows as it is.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               Qt::convertFromPlainText(tip), m_list->viewport());
            return true;
        }
    }
    return false;
}
