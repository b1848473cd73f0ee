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
// it land: the output folder with Add to Queue.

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
