/*
 * Paints and drives the list of discovered recordings. RecordingRowDelegate lays out each row with
 * RowGeometry: checkbox, chevron, thumbnail, name block and right-aligned file, duration and size
 * columns, plus one line per clip for split recordings the user has opened. Painting is also where
 * slow work starts. A row without an integrity result queues an evaluation, run a few at a time
 * for rows still on screen, and a row without a cached thumbnail starts a cancellable fetch.
 * Scrolling drops work for rows that left the viewport, and a new set of groups discards every
 * cached result through a generation counter. RecordingsList stacks the header, filters, search,
 * column titles and no-match notice above the view and keeps their counts and state in step with
 * the view model.
 */
#include "Views/RecordingsList.h"

#include "Views/ClipThumbnailView.h"
#include "Views/ColumnHeaderBar.h"
#include "Views/ControlDrawing.h"
#include "Views/IntegrityChip.h"
#include "Views/Models/RecordingRowPresenter.h"
#include "Views/Models/RecordingsColumns.h"
#include "Views/Models/RecordingsSummary.h"
#include "Views/Models/SegmentLines.h"

#include <QAbstractItemView>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace ControlDrawing;

namespace {

// Left and right margin of every row. The column header bar uses the same trailing inset, so
// titles sit over their columns.
constexpr double insetX = 16;
constexpr double spacing = 12;
constexpr double checkboxWidth = 14;
constexpr double chevronSide = 18;
constexpr double filesWidth = RecordingsColumns::filesWidth;
constexpr double durationWidth = RecordingsColumns::durationWidth;
constexpr double sizeWidth = RecordingsColumns::sizeWidth;
constexpr double columnSpacing = RecordingsColumns::spacing;
// Three columns with two gaps between them, measured inwards from the row's right inset.
constexpr double columnsWidth = filesWidth + durationWidth + sizeWidth + 2 * columnSpacing;
// If the header's trailing inset ever differs from the row inset, the column titles would no
// longer line up with the row values.
static_assert(insetX == RecordingsColumns::trailingInset);

QFont nameFont() {
    return systemFont(13, QFont::DemiBold);
}
QFont lineFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = systemFont(pixels, weight);
    return font;
}

// Null when the index belongs to some other model; every delegate entry point returns early in
// that case.
const RecordingsListModel* listModel(const QModelIndex& index) {
    return qobject_cast<const RecordingsListModel*>(index.model());
}

// Only split recordings have a chevron and expandable clip lines.
bool isSplit(const RecordGroup& group) {
    return group.groupType == RecordGroup::GroupType::split;
}

// Where everything of one row sits.
struct RowGeometry {
    QRectF top; // the recording's own line, without its clip lines
    QRectF checkbox;
    QRectF chevron;
    QRectF thumbnail;
    QRectF nameBlock;
    QRectF columns;
    QRectF files;
    QRectF duration;
    QRectF size;

    RowGeometry(const QRect& rect, double topHeight) {
        // All items are centred on this line, so the clip lines below it do not move the top
        // line's contents.
        top = QRectF(rect.x(), rect.y(), rect.width(), topHeight);
        const double centre = top.center().y();
        double x = top.x() + insetX;
        checkbox = QRectF(x, centre - 7, checkboxWidth, 14);
        x += checkboxWidth + spacing;
        chevron = QRectF(x, centre - chevronSide / 2, chevronSide, chevronSide);
        x += chevronSide + spacing;
        thumbnail = QRectF(x, centre - ClipThumbnail::frameHeight / 2, ClipThumbnail::frameWidth,
                           ClipThumbnail::frameHeight);
        x += ClipThumbnail::frameWidth + spacing;
        columns = QRectF(top.right() - insetX - columnsWidth, top.y(), columnsWidth, topHeight);
        // Clamped at zero so a narrow row gives an empty name block rather than a negative width.
        nameBlock = QRectF(x, top.y(), std::max(0.0, columns.left() - spacing - x), topHeight);
        size = QRectF(columns.right() - sizeWidth, top.y(), sizeWidth, topHeight);
        duration =
            QRectF(size.left() - columnSpacing - durationWidth, top.y(), durationWidth, topHeight);
        files =
            QRectF(duration.left() - columnSpacing - filesWidth, top.y(), filesWidth, topHeight);
    }
};

// One right-pointing stroke drawn about the rectangle's centre; rotating by 90 degrees turns it
// downward for an open row. save() and restore() keep the rotation from reaching later drawing.
void paintChevron(QPainter& painter, const QRectF& rect, bool open, const QColor& color) {
    painter.save();
    painter.translate(rect.center());
    if (open) {
        painter.rotate(90);
    }
    QPainterPath path;
    path.moveTo(-2, -4);
    path.lineTo(2.5, 0);
    path.lineTo(-2, 4);
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPath(path);
    painter.restore();
}

// Draws the runs one after another from `x`; returns where the next starts.
double paintRun(QPainter& painter, double x, const QRectF& line, const QString& text,
                const QColor& color) {
    // An empty run, or one starting at or past the line's end, draws nothing and leaves x
    // unchanged.
    if (text.isEmpty() || x >= line.right()) {
        return x;
    }
    const QFontMetricsF metrics(painter.font());
    // The run takes its natural width, clamped to the room left on the line, and is elided on the
    // right when clamped. Each run therefore ends where the next may begin.
    const double width = std::min(metrics.horizontalAdvance(text), line.right() - x);
    painter.setPen(color);
    painter.drawText(QRectF(x, line.y(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, width));
    return x + width;
}

QList<IntegrityChipStyle> chipStyles(const QList<RecordingIntegrity::Flag>& flags,
                                     Appearance appearance) {
    QList<IntegrityChipStyle> styles;
    for (const RecordingIntegrity::Flag& flag : flags) {
        styles.append(IntegrityChipStyle::of(flag, appearance));
    }
    return styles;
}

// The delegate may be destroyed while the evaluation is awaited. The QPointer becomes null then,
// and done, which captures the delegate, is not called.
QCoro::Task<> runEvaluation(QPointer<RecordingRowDelegate> self, RecordGroup group,
                            ConversionSettings settings,
                            std::function<void(RecordingIntegrity)> done) {
    auto task = RecordingIntegrity::evaluate(std::move(group), std::move(settings),
                                             QTimeZone::systemTimeZone());
    RecordingIntegrity result = co_await std::move(task);
    if (self) {
        done(std::move(result));
    }
}

} // namespace

// --- the row -----------------------------------------------------------------------------

RecordingRowDelegate::RecordingRowDelegate(ConversionViewModel& viewModel,
                                           ThumbnailManager* thumbnails, QListView* view)
    : QStyledItemDelegate(view), m_viewModel(viewModel), m_thumbnails(thumbnails), m_view(view) {}

// Stops every outstanding thumbnail fetch, so their completions find a stop request and return
// without touching this delegate.
RecordingRowDelegate::~RecordingRowDelegate() {
    for (ThumbnailRequest& request : m_thumbnailRequests) {
        request.stop.request_stop();
    }
}

// These static helpers measure a row at its base height, so they place items as in a row without
// chips.
QRectF RecordingRowDelegate::checkboxRect(const QRect& row) {
    return RowGeometry(row, baseHeight).checkbox;
}

QRectF RecordingRowDelegate::chevronRect(const QRect& row) {
    return RowGeometry(row, baseHeight).chevron;
}

QRectF RecordingRowDelegate::nameRect(const QRect& row) {
    return RowGeometry(row, baseHeight).nameBlock;
}

RecordingRowDelegate::Columns RecordingRowDelegate::columnRects(const QRect& row) {
    const RowGeometry geometry(row, baseHeight);
    return {geometry.files, geometry.duration, geometry.size};
}

std::optional<RecordingIntegrity> RecordingRowDelegate::integrity(const QUuid& id) const {
    const auto found = m_integrity.constFind(id);
    return found == m_integrity.constEnd() ? std::nullopt
                                           : std::optional<RecordingIntegrity>(*found);
}

// The width is fixed at 400 and the view stretches rows anyway. The height grows by chipsHeight
// when the integrity result has flags, and for an open split row by one clip line per clip plus 8:
// three clips add 3 × clipLineHeight + 8.
QSize RecordingRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const RecordingsListModel* model = listModel(index);
    if (!model) {
        return {400, baseHeight};
    }
    const RecordGroup& group = model->groupAt(index.row());
    const auto result = m_integrity.constFind(group.id());
    int height = baseHeight;
    if (result != m_integrity.constEnd() && !result->flags.isEmpty()) {
        height += chipsHeight;
    }
    if (isSplit(group) && m_openRows.contains(group.id())) {
        height += int(group.clips.size()) * clipLineHeight + 8;
    }
    return {400, height};
}

void RecordingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const RecordingsListModel* model = listModel(index);
    if (!model) {
        return;
    }
    const RecordGroup& group = model->groupAt(index.row());
    const QUuid id = group.id();
    const Appearance appearance = Palette::appearanceOf(option.palette);
    // A missing result asks for an evaluation; this paint goes on without it, and the row is
    // repainted when the result arrives.
    const std::optional<RecordingIntegrity> result = integrity(id);
    if (!result) {
        requestIntegrity(index, group);
    }
    // Looked up once, as the date formatters are: asking for the system zone
    // reads files, and painting never touches the disk.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    // The presenter turns the group, display name, integrity result, byte total, locale and zone
    // into every string the row shows.
    const RecordingRowTexts texts = RecordingRowPresenter::texts(
        group, index.data(Qt::DisplayRole).toString(), result,
        index.data(RecordingsListModel::BytesRole).toLongLong(), QLocale(), zone);
    const bool selected = index.data(RecordingsListModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool open = isSplit(group) && m_openRows.contains(id);
    // Chips need a taller top line, so the geometry is rebuilt for that height rather than for
    // baseHeight.
    const double topHeight = baseHeight + (texts.chips.isEmpty() ? 0 : chipsHeight);
    const RowGeometry geometry(option.rect, topHeight);

    painter->save();
    painter->fillRect(option.rect,
                      RecordingRowPresenter::background(selected, hovered, appearance));
    // A one-pixel line at the bottom of the row separates it from the next.
    painter->fillRect(QRectF(option.rect.x(), option.rect.bottom(), option.rect.width(), 1),
                      Palette::overlaySubtle(appearance));
    paintCheckbox(*painter, geometry.checkbox, selected, appearance);
    if (isSplit(group)) {
        paintChevron(*painter, geometry.chevron, open, Palette::textTertiary(appearance));
    }
    QImage image;
    // The first clip stands for the whole recording. A failed fetch is stored as a null image, so
    // the row stops asking and paints with an empty image.
    if (!group.clips.isEmpty()) {
        const DJIClip& first = group.clips.first();
        const auto found = m_images.constFind(first.id);
        if (found != m_images.constEnd()) {
            image = *found;
        } else {
            requestThumbnail(index, first);
        }
    }
    ClipThumbnail::paint(*painter, geometry.thumbnail, image, appearance);

    // The right-hand side, from the right edge inwards.
    const QRectF& sizeRect = geometry.size;
    const QRectF& durationRect = geometry.duration;
    const QRectF& filesRect = geometry.files;
    const QFont columnFont = lineFont(12);
    const QFont columnBold = lineFont(12, QFont::Bold);
    painter->setFont(columnFont);
    painter->setPen(Palette::textSecondary(appearance));
    painter->drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, texts.size);
    painter->setFont(columnBold);
    painter->setPen(Palette::textPrimary(appearance));
    painter->drawText(durationRect, Qt::AlignRight | Qt::AlignVCenter, texts.duration);
    // The noun is right-aligned first. The bold count then goes in the same rectangle shortened by
    // the noun's width, so it ends where the noun starts, as in "3 files".
    const double nounWidth = QFontMetricsF(columnFont).horizontalAdvance(texts.fileNoun);
    painter->setFont(columnFont);
    painter->setPen(Palette::textSecondary(appearance));
    painter->drawText(filesRect, Qt::AlignRight | Qt::AlignVCenter, texts.fileNoun);
    painter->setFont(columnBold);
    painter->setPen(Palette::textPrimary(appearance));
    painter->drawText(filesRect.adjusted(0, 0, -nounWidth, 0), Qt::AlignRight | Qt::AlignVCenter,
                      texts.fileCount);

    // The badge sits at the right end of the name block, and right then moves left past each item
    // placed there, shrinking the room for the name.
    double right = geometry.nameBlock.right();
    const QSizeF badge = badgeSize(texts.isSplit, texts.clipCount);
    const QRectF badgeRect(right - badge.width(), geometry.top.center().y() - badge.height() / 2,
                           badge.width(), badge.height());
    paintBadge(*painter, badgeRect, texts.isSplit, texts.clipCount, texts.badgeFlagged, appearance);
    right = badgeRect.left() - spacing;
    if (texts.streamSummary) {
        const QFont font = lineFont(11);
        painter->setFont(font);
        painter->setPen(Palette::textTertiary(appearance));
        // The stream summary takes at most half of what is left between the name block's left edge
        // and the badge, so the name keeps the other half.
        const double width = std::min(QFontMetricsF(font).horizontalAdvance(*texts.streamSummary),
                                      std::max(0.0, (right - geometry.nameBlock.left()) / 2));
        painter->drawText(
            QRectF(right - width, geometry.top.y(), width, topHeight),
            Qt::AlignRight | Qt::AlignVCenter,
            QFontMetricsF(font).elidedText(*texts.streamSummary, Qt::ElideRight, width));
        right -= width + spacing;
    }

    // The name block: name, date line, chips.
    const double blockHeight = 16 + 2 + 14 + (texts.chips.isEmpty() ? 0 : 2 + 16);
    const double left = geometry.nameBlock.left();
    const double width = std::max(0.0, right - left);
    double y = geometry.top.center().y() - blockHeight / 2;
    painter->setFont(nameFont());
    painter->setPen(Palette::textPrimary(appearance));
    painter->drawText(QRectF(left, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(nameFont()).elidedText(texts.name, Qt::ElideMiddle, width));
    // Moves past the 16-pixel name line and its 2-pixel gap to the date line.
    y += 18;
    const QRectF dateLine(left, y, width, 14);
    painter->setFont(lineFont(11));
    double x = left;
    // Date, time and provenance are separated by 10-pixel gaps. A recording without a date shows
    // the no-date text instead, and the telemetry run follows either way.
    if (!texts.date.isEmpty()) {
        x = paintRun(*painter, x, dateLine, texts.date, Palette::textSecondary(appearance)) + 10;
        x = paintRun(*painter, x, dateLine, texts.time, Palette::textTertiary(appearance)) + 10;
        if (!texts.provenanceWord.isEmpty()) {
            x = paintRun(*painter, x, dateLine, texts.provenanceWord,
                         Palette::textTertiary(appearance)) +
                10;
        }
    } else {
        x = paintRun(*painter, x, dateLine, texts.noDate, Palette::textTertiary(appearance)) + 10;
    }
    paintRun(*painter, x, dateLine, texts.telemetry, Palette::textTertiary(appearance));
    // Moves past the 14-pixel date line and its 2-pixel gap to the chip row, 34 below the block's
    // top.
    y += 16;
    if (!texts.chips.isEmpty()) {
        painter->save();
        // The clip keeps the chips inside the name block's width, however many there are.
        painter->setClipRect(QRectF(left, y, width, 16));
        IntegrityChip::paintRow(*painter, chipStyles(texts.chips, appearance), QPointF(left, y),
                                option.font);
        painter->restore();
    }

    // The clip lines of an open split recording.
    if (open) {
        // Per-clip byte counts come from the model's ClipBytesRole as a list of 64-bit sizes.
        const QList<SegmentLine> lines = SegmentLines::of(
            group, index.data(RecordingsListModel::ClipBytesRole).value<QList<qint64>>());
        const QFont font = lineFont(11);
        const QFontMetricsF metrics(font);
        painter->setFont(font);
        double lineY = geometry.top.bottom();
        const double lineLeft = geometry.thumbnail.left();
        for (const SegmentLine& line : lines) {
            // Each clip line starts under the thumbnail and ends where the files column starts;
            // its duration and size use the same column rectangles as the top line.
            const QRectF rect(lineLeft, lineY, filesRect.left() - lineLeft, clipLineHeight);
            double lx =
                paintRun(*painter, rect.x(), rect, line.glyph, Palette::textTertiary(appearance)) +
                8;
            lx =
                paintRun(*painter, lx, rect, line.fileName, Palette::textSecondary(appearance)) + 8;
            paintRun(*painter, lx, rect, line.sidecar, Palette::textTertiary(appearance));
            painter->setPen(Palette::textSecondary(appearance));
            painter->drawText(QRectF(durationRect.x(), lineY, durationRect.width(), clipLineHeight),
                              Qt::AlignRight | Qt::AlignVCenter, line.duration);
            painter->drawText(QRectF(sizeRect.x(), lineY, sizeRect.width(), clipLineHeight),
                              Qt::AlignRight | Qt::AlignVCenter, line.size);
            lineY += clipLineHeight;
        }
    }
    painter->restore();
}

bool RecordingRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    auto* list = qobject_cast<RecordingsListModel*>(model);
    if (!list || !index.isValid()) {
        return false;
    }
    // Left presses and double-clicks are consumed so the view does not act on them; the click
    // takes effect on release.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    }
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const RecordGroup& group = list->groupAt(index.row());
    const QPointF at = mouse->position();
    const QSize size = sizeHint(option, index);
    const bool open = isSplit(group) && m_openRows.contains(group.id());
    // sizeHint() already includes the clip lines of an open row; taking them back out leaves the
    // top line's height, chips included.
    const double topHeight = size.height() - (open ? group.clips.size() * clipLineHeight + 8 : 0);
    const RowGeometry geometry(option.rect, topHeight);
    // Releases on a clip line are consumed and change nothing.
    if (!geometry.top.contains(at)) {
        return true; // a clip line
    }
    if (isSplit(group) && geometry.chevron.contains(at)) {
        const QUuid id = group.id();
        // remove() is false when the id was absent, so this toggles the row between open and
        // closed.
        if (!m_openRows.remove(id)) {
            m_openRows.insert(id);
        }
        // The height changes with the clip lines, so the view must lay the row out again.
        emit sizeHintChanged(index);
        return true;
    }
    // A release anywhere else on the top line toggles the recording's selection.
    list->toggle(index.row());
    return true;
}

bool RecordingRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    const RecordingsListModel* model = listModel(index);
    if (!model || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const RecordGroup& group = model->groupAt(index.row());
    const std::optional<RecordingIntegrity> result = integrity(group.id());
    const double topHeight = baseHeight + (result && !result->flags.isEmpty() ? chipsHeight : 0);
    const RowGeometry geometry(option.rect, topHeight);
    if (result && !result->flags.isEmpty()) {
        // Matches paint's layout. The block with chips is 50 tall, so it starts 25 above the
        // centre, and the chip row begins 34 below that.
        const double chipsY = geometry.top.center().y() - (16 + 2 + 14 + 2 + 16) / 2.0 + 34;
        const auto styles = chipStyles(result->flags, Palette::appearanceOf(option.palette));
        const QList<QRectF> rects = IntegrityChip::layoutRow(
            styles, QPointF(geometry.nameBlock.left(), chipsY), option.font);
        // The first chip whose rectangle holds the pointer shows its own tooltip.
        for (qsizetype i = 0; i < rects.size(); ++i) {
            if (rects.at(i).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), styles.at(i).toolTip, view);
                return true;
            }
        }
    }
    if (geometry.nameBlock.contains(event->pos())) {
        // File names are outside text: shown as they are, never as markup.
        QToolTip::showText(event->globalPos(),
                           Qt::convertFromPlainText(index.data(Qt::DisplayRole).toString()), view);
        return true;
    }
    // Outside every chip and the name block, any shown tooltip is hidden and the event is still
    // consumed.
    QToolTip::hideText();
    return true;
}

// True only when the view is visible and the row's rectangle meets the viewport; an index gone
// invalid counts as off screen.
bool RecordingRowDelegate::onScreen(const QModelIndex& index) const {
    return index.isValid() && m_view->isVisible() &&
           m_view->viewport()->rect().intersects(m_view->visualRect(index));
}

void RecordingRowDelegate::requestIntegrity(const QModelIndex& index,
                                            const RecordGroup& group) const {
    const QUuid id = group.id();
    // Empty groups are never evaluated, and a group already running or already queued is not
    // queued twice.
    if (group.clips.isEmpty() || m_inFlight.contains(id)) {
        return;
    }
    for (const Pending& pending : m_pending) {
        if (pending.group.id() == id) {
            return;
        }
    }
    m_pending.append(Pending{QPersistentModelIndex(index), group});
    // paint() is const, but queuing and scheduling need the delegate itself. The zero-delay timer
    // starts evaluations after painting, from the event loop.
    auto* self = const_cast<RecordingRowDelegate*>(this);
    QTimer::singleShot(0, self, &RecordingRowDelegate::startEvaluations);
}

void RecordingRowDelegate::startEvaluations() {
    // At most maxConcurrentEvaluations run at once; anything beyond waits in m_pending until a
    // running one finishes.
    while (m_running < maxConcurrentEvaluations && !m_pending.isEmpty()) {
        const Pending next = m_pending.takeFirst();
        if (!onScreen(next.index)) {
            continue; // its row left before its turn: painted again, it asks again
        }
        const QUuid id = next.group.id();
        // Captured so that results started before forgetResults() are recognised and thrown away.
        const quint64 generation = m_generation;
        m_inFlight.insert(id);
        ++m_running;
        runEvaluation(QPointer(this), next.group, m_viewModel.settings(),
                      [this, id, generation](RecordingIntegrity result) {
                          // The running count falls even for a stale result, because the
                          // evaluation did finish; the next pending one is then started.
                          --m_running;
                          if (generation == m_generation) {
                              m_inFlight.remove(id);
                              evaluated(id, result);
                          }
                          startEvaluations();
                      });
    }
}

void RecordingRowDelegate::evaluated(const QUuid& id, const RecordingIntegrity& result) {
    m_integrity.insert(id, result);
    auto* model = qobject_cast<RecordingsListModel*>(m_view->model());
    if (!model) {
        return;
    }
    // Finds the row by id. Only a result with flags adds the chip row and changes the height; any
    // result still needs a repaint.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->groupAt(row).id() == id) {
            const QModelIndex index = model->index(row);
            if (!result.flags.isEmpty()) {
                emit sizeHintChanged(index);
            }
            m_view->viewport()->update(m_view->visualRect(index));
            return;
        }
    }
}

void RecordingRowDelegate::requestThumbnail(const QModelIndex& index, const DJIClip& clip) const {
    // Without a thumbnail manager no fetch starts. A clip with a fetch already under way is not
    // asked for again.
    if (!m_thumbnails || m_thumbnailRequests.contains(clip.id)) {
        return;
    }
    ThumbnailRequest request{QPersistentModelIndex(index), {}};
    // The token is copied into the completion handler so it can tell whether the fetch was dropped
    // even after the request left the table.
    const std::stop_token token = request.stop.get_token();
    const QUuid clipID = clip.id;
    m_thumbnailRequests.insert(clipID, request);
    auto* self = const_cast<RecordingRowDelegate*>(this);
    auto* watcher = new QFutureWatcher<ThumbnailManager::ClipThumbnails>(self);
    connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher, clipID, token] {
        // The watcher is owned by the delegate and deleted once its result has been read.
        watcher->deleteLater();
        if (token.stop_requested()) {
            return; // dropped with its row; a later paint asks again
        }
        const auto request = self->m_thumbnailRequests.take(clipID);
        // Kept at twice the frame, so thousands of rows stay small.
        const QImage image = watcher->result().image();
        // KeepAspectRatioByExpanding makes the stored image at least cover twice the frame on both
        // axes.
        self->m_images.insert(clipID, image.isNull()
                                          ? QImage()
                                          : image.scaled(QSize(int(ClipThumbnail::frameWidth * 2),
                                                               int(ClipThumbnail::frameHeight * 2)),
                                                         Qt::KeepAspectRatioByExpanding,
                                                         Qt::SmoothTransformation));
        // The row may have gone from the model meanwhile; a repaint happens only while its
        // persistent index is still valid.
        if (request.index.isValid()) {
            self->m_view->viewport()->update(self->m_view->visualRect(request.index));
        }
    });
    watcher->setFuture(m_thumbnails->thumbnails(clip, token));
}

// Runs on scrolling and model resets: pending evaluations and thumbnail fetches for rows now off
// screen are dropped, and the fetches are told to stop.
void RecordingRowDelegate::dropHidden() {
    m_pending.removeIf([this](const Pending& pending) { return !onScreen(pending.index); });
    for (auto it = m_thumbnailRequests.begin(); it != m_thumbnailRequests.end();) {
        if (!onScreen(it->index)) {
            it->stop.request_stop();
            it = m_thumbnailRequests.erase(it);
        } else {
            ++it;
        }
    }
}

void RecordingRowDelegate::forgetResults() {
    // Evaluations still running finish under the old generation and are discarded when they
    // complete.
    ++m_generation;
    m_openRows.clear();
    // Clip ids are new at every scan: what is kept under the old ones would
    // only grow with each rescan.
    for (ThumbnailRequest& request : m_thumbnailRequests) {
        request.stop.request_stop();
    }
    m_thumbnailRequests.clear();
    m_images.clear();
    m_integrity.clear();
    m_inFlight.clear();
    m_pending.clear();
}

// --- the list ----------------------------------------------------------------------------

RecordingsList::RecordingsList(ConversionViewModel& viewModel, ThumbnailManager* thumbnails,
                               QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel) {
    using Filter = ConversionViewModel::RecordingFilter;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_head = new QVSectionHead(QStringLiteral("Discovered recordings"), this);
    ConversionViewModel* vm = &m_viewModel;
    // All and Splits and Singles set the filter and select what they show. None only clears the
    // selection and leaves the filter as it is.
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
    m_head->trailing()->addWidget(m_search);
    m_head->trailing()->addWidget(m_filters);
    column->addWidget(m_head);
    m_columns = new ColumnHeaderBar(m_viewModel, this);
    column->addWidget(m_columns);

    // The search text is outside text: painted as it is.
    m_noMatch = new QVText(QString(), Palette::Role::textTertiary, systemFont(12), this);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setContentsMargins(0, 24, 0, 24);
    m_noMatch->hide();
    column->addWidget(m_noMatch);

    // The delegate is created after the model is set on the view and is parented to the view.
    m_list = paintedListView(this);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_model = new RecordingsListModel(m_viewModel, this);
    m_list->setModel(m_model);
    m_delegate = new RecordingRowDelegate(m_viewModel, thumbnails, m_list);
    m_list->setItemDelegate(m_delegate);
    column->addWidget(m_list, 1);
    // The filter watches the scroll bar's show, hide and resize events, so the column titles
    // follow its width.
    m_list->verticalScrollBar()->installEventFilter(this);

    // Scrolling and model resets both change which rows are on screen, so both drop work for
    // hidden rows.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, m_delegate,
            &RecordingRowDelegate::dropHidden);
    connect(m_model, &QAbstractItemModel::modelReset, m_delegate,
            &RecordingRowDelegate::dropHidden);
    // A new set of groups brings new clip and group ids, so every cached result is discarded.
    connect(&m_viewModel, &ConversionViewModel::groupsChanged, m_delegate,
            &RecordingRowDelegate::forgetResults);
    connect(m_search, &QVSearchField::textEdited, &m_viewModel,
            &ConversionViewModel::setSearchText);
    for (auto signal :
         {&ConversionViewModel::listQueryChanged, &ConversionViewModel::groupsChanged}) {
        connect(&m_viewModel, signal, this, &RecordingsList::refresh);
    }
    connect(&m_viewModel, &ConversionViewModel::selectionChanged, this,
            &RecordingsList::refreshSummary);
    // The shown count and the notice follow the rows themselves, whichever of
    // the view model's listeners hears of a change first.
    connect(m_model, &QAbstractItemModel::modelReset, this, &RecordingsList::refresh);
    refresh();
}

// Pulls the search text and filter back from the view model, so changes made elsewhere, such as by
// the filter buttons, show here. Any filter other than all and splits shows as Singles; None is
// never the active label.
void RecordingsList::refresh() {
    using Filter = ConversionViewModel::RecordingFilter;
    m_search->setText(m_viewModel.searchText());
    const Filter filter = m_viewModel.recordingFilter();
    m_filters->setActiveLabel(filter == Filter::all      ? QStringLiteral("All")
                              : filter == Filter::splits ? QStringLiteral("Splits")
                                                         : QStringLiteral("Singles"));
    refreshSummary();
    // The notice shows only when the summary returns a line for the current row count and search
    // text, and is hidden otherwise.
    const std::optional<QString> notice =
        RecordingsSummary::noMatchLine(m_model->rowCount(), m_viewModel.searchText());
    m_noMatch->setText(notice.value_or(QString()));
    m_noMatch->setVisible(notice.has_value());
}

void RecordingsList::refreshSummary() {
    RecordingsSummary::Counts counts;
    counts.selected = m_viewModel.selectedGroupIDs().size();
    counts.recordings = m_viewModel.groups().size();
    counts.clips = m_viewModel.totalSegmentCount();
    // The model holds exactly the recordings the filter and the search leave.
    counts.visible = m_model->rowCount();
    counts.searchText = m_viewModel.searchText();
    counts.skipped = m_viewModel.skippedFiles().size();
    counts.unreadable = m_viewModel.parseErrors().size();
    m_head->setCount(RecordingsSummary::subtitle(counts));
}

bool RecordingsList::eventFilter(QObject* watched, QEvent* event) {
    // Any of these three events can change whether the scroll bar takes room beside the rows.
    if (watched == m_list->verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
         event->type() == QEvent::Resize)) {
        keepColumnsOverRows();
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingsList::keepColumnsOverRows() {
    // The rows end where the viewport ends; a scroll bar beside them takes
    // that room from the right of every row, so the titles move in with them.
    const QScrollBar* bar = m_list->verticalScrollBar();
    // The bar's width counts only while it would be visible within the list; when it is hidden the
    // gutter is zero.
    m_columns->setTrailingGutter(bar->isVisibleTo(m_list) ? bar->width() : 0);
}
