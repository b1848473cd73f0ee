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
// and Start / Stop.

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
