#pragma once

#include "Watch/ProcessedGroupLedger.h"
#include "Watch/WatchFolderCoordinator.h"

#include <QDialog>
#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>
#include <optional>

class QListView;
class ReviewListModel;
class WatchFolderManager;
class WatchReviewButton;

// Paints one waiting recording: its title, summary, reason and the two
// decision buttons, drawn by the style and hit-tested here. A click acts on
// the record under the pointer when the button is released, so a row whose
// record changed meanwhile decides the record it shows.
class ReviewRecordDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using Decision = ProcessedGroupLedger::Resolution;

    explicit ReviewRecordDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    static QString buttonTitle(Decision decision);
    // Where a decision's button lies in an entry's rectangle.
    static QRect buttonRect(const QRect& entry, Decision decision, const QWidget* widget);

signals:
    void decided(int row, ProcessedGroupLedger::Resolution decision);

private:
    std::optional<Decision> buttonAt(const QPoint& point, const QRect& entry,
                                     const QWidget* widget) const;

    std::optional<std::pair<QPersistentModelIndex, Decision>> m_pressed;
};

// The history review of one watched folder: a window-modal dialog over the
// Watch Folders window, 490 × 360, listing the folder's waiting recordings
// as the manager publishes them while it is open. It decides nothing itself:
// each button hands its record and decision to `resolve`.
class WatchReviewSheet : public QDialog {
    Q_OBJECT

public:
    using Resolve = std::function<void(const WatchFolderCoordinator::ReviewRecord&,
                                       ProcessedGroupLedger::Resolution)>;

    WatchReviewSheet(WatchFolderManager& manager, const QUuid& entryID, Resolve resolve,
                     QWidget* parent = nullptr);

    ReviewListModel& model() const { return *m_model; }
    QListView* listView() const { return m_list; }
    WatchReviewButton* cancelButton() const { return m_cancel; }

private:
    ReviewListModel* m_model;
    QListView* m_list;
    WatchReviewButton* m_cancel;
    Resolve m_resolve;
};
