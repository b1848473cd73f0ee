#pragma once

#include "App/ConversionViewModel.h"
#include "App/RecordingsListModel.h"
#include "Views/DesignControls.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QueueManager;

// The least each region of the main window needs until the views that own
// it land: the empty and scanning states, a plain recordings list, the
// output folder with Add to Queue, and Start / Stop.

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(ConversionViewModel& viewModel, QWidget* parent = nullptr);
    QVButton* chooseButton() const { return m_choose; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ConversionViewModel& m_viewModel;
    QVButton* m_choose;
};

class ScanningStateView : public QWidget {
    Q_OBJECT
public:
    explicit ScanningStateView(QWidget* parent = nullptr);
};

// Paints one recording row: selection box, name, badge, duration, size.
class RecordingRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {400, 34};
    }
};

class RecordingsListStandIn : public QWidget {
    Q_OBJECT
public:
    RecordingsListStandIn(ConversionViewModel& viewModel, QWidget* parent = nullptr);
    QVSearchField* searchField() const { return m_search; }
    QVSegGroup* filterGroup() const { return m_filters; }
    QListView* listView() const { return m_list; }
    RecordingsListModel* model() const { return m_model; }

private:
    void refresh();

    ConversionViewModel& m_viewModel;
    QVSectionHead* m_head;
    QVSegGroup* m_filters;
    QVSearchField* m_search;
    QListView* m_list;
    RecordingsListModel* m_model;
};

class OutputBarStandIn : public QWidget {
    Q_OBJECT
public:
    OutputBarStandIn(ConversionViewModel& viewModel, QWidget* parent = nullptr);
    QVButton* addButton() const { return m_add; }
    QVPathWell* outputWell() const { return m_well; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    ConversionViewModel& m_viewModel;
    QVPathWell* m_well;
    QVText* m_status;
    QVText* m_prompt;
    QVButton* m_apply;
    QVButton* m_add;
};

class FooterStandIn : public QWidget {
    Q_OBJECT
public:
    FooterStandIn(QueueManager& queue, QWidget* parent = nullptr);
    QVButton* startButton() const { return m_start; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    QueueManager& m_queue;
    QVButton* m_start;
    QVText* m_summary;
    QVQueueOutcomeBar* m_outcome;
};
