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
    // A folder is being dragged over the view.
    bool isDropTargeted() const { return m_dropTargeted; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDropTargeted(bool targeted);

    ConversionViewModel& m_viewModel;
    QVButton* m_choose;
    bool m_dropTargeted = false;
};

class ScanningStateView : public QWidget {
    Q_OBJECT
public:
    explicit ScanningStateView(QWidget* parent = nullptr);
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
