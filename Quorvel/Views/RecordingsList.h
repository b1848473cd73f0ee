#pragma once

#include "App/ConversionViewModel.h"
#include "App/RecordingsListModel.h"
#include "Discovery/RecordingIntegrity.h"
#include "Views/DesignControls.h"
#include "Views/Models/ThumbnailManager.h"

#include <QHash>
#include <QImage>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUuid>

#include <optional>
#include <stop_token>

// Paints one recording row: selection box, chevron, thumbnail, name, dated
// start and its origin, integrity chips, stream summary, badge and columns;
// an open split recording grows and lists its clips under it. It keeps the
// list's open rows by recording id, so a row hidden by the filter or the
// search comes back open.
//
// A row's integrity is evaluated when it is first painted, at most four at
// once, and kept for the scan; its thumbnail is asked of the manager then
// too. A request that has not started when its row leaves the screen is
// dropped.
class RecordingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maxConcurrentEvaluations = 4;
    static constexpr int baseHeight = 56;
    static constexpr int chipsHeight = 18;
    static constexpr int clipLineHeight = 20;

    RecordingRowDelegate(ConversionViewModel& viewModel, ThumbnailManager* thumbnails,
                         QListView* view);
    ~RecordingRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    const QSet<QUuid>& openRows() const { return m_openRows; }
    std::optional<RecordingIntegrity> integrity(const QUuid& id) const;
    int runningEvaluations() const { return m_running; }
    // The clip's thumbnail as the row paints it; null until it came.
    QImage thumbnail(const QUuid& clipID) const { return m_images.value(clipID); }

    // Where the row's controls and columns sit within its rectangle.
    static QRectF checkboxRect(const QRect& row);
    static QRectF chevronRect(const QRect& row);
    static QRectF nameRect(const QRect& row);
    struct Columns {
        QRectF files;
        QRectF duration;
        QRectF size;
    };
    static Columns columnRects(const QRect& row);

    // Forgets requests whose rows are no longer on screen.
    void dropHidden();
    // A new scan: the kept results, thumbnails and open rows belong to the
    // recordings before it.
    void forgetResults();

private:
    struct Pending {
        QPersistentModelIndex index;
        RecordGroup group;
    };
    struct ThumbnailRequest {
        QPersistentModelIndex index;
        std::stop_source stop;
    };

    bool onScreen(const QModelIndex& index) const;
    void requestIntegrity(const QModelIndex& index, const RecordGroup& group) const;
    void requestThumbnail(const QModelIndex& index, const DJIClip& clip) const;
    void startEvaluations();
    void evaluated(const QUuid& id, const RecordingIntegrity& result);

    ConversionViewModel& m_viewModel;
    QPointer<ThumbnailManager> m_thumbnails;
    QListView* m_view;
    QSet<QUuid> m_openRows;
    // Results for the scan, by recording id; requests waiting for a slot.
    QHash<QUuid, RecordingIntegrity> m_integrity;
    mutable QList<Pending> m_pending;
    QSet<QUuid> m_inFlight;
    int m_running = 0;
    quint64 m_generation = 0;
    // Thumbnails by clip id, already scaled to the row's frame.
    mutable QHash<QUuid, QImage> m_images;
    mutable QHash<QUuid, ThumbnailRequest> m_thumbnailRequests;
};

class ColumnHeaderBar;

// The recordings after a scan: a header with the summary of the scan and the
// selection, the search and the filter; the column titles that sort; the
// rows, or a notice when the search leaves none.
class RecordingsList : public QWidget {
    Q_OBJECT
public:
    RecordingsList(ConversionViewModel& viewModel, ThumbnailManager* thumbnails,
                   QWidget* parent = nullptr);
    QVSectionHead* sectionHead() const { return m_head; }
    QVSearchField* searchField() const { return m_search; }
    QVSegGroup* filterGroup() const { return m_filters; }
    ColumnHeaderBar* columnHeader() const { return m_columns; }
    // "No recordings match “…”", shown only while a search hides everything.
    QVText* noMatchNotice() const { return m_noMatch; }
    QListView* listView() const { return m_list; }
    RecordingsListModel* model() const { return m_model; }
    RecordingRowDelegate* delegate() const { return m_delegate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshSummary();
    void keepColumnsOverRows();

    ConversionViewModel& m_viewModel;
    QVSectionHead* m_head;
    QVSegGroup* m_filters;
    QVSearchField* m_search;
    ColumnHeaderBar* m_columns;
    QVText* m_noMatch;
    QListView* m_list;
    RecordingsListModel* m_model;
    RecordingRowDelegate* m_delegate;
};
