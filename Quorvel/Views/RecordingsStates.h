#pragma once

#include "App/ConversionViewModel.h"
#include "Views/DesignControls.h"

#include <QTimer>
#include <QWidget>

class WrappedText;

// What the recordings side shows before anything was found: a dashed card
// that invites a folder, by the button or by dropping one anywhere on the
// view. After a scan of the source that found nothing, the scan's status
// takes the place of the tagline.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr double cardWidth = 420;

    EmptyStateView(ConversionViewModel& viewModel, QWidget* parent = nullptr);
    QVButton* chooseButton() const { return m_choose; }
    QWidget* card() const { return m_card; }
    QString bodyText() const;
    // A folder is being dragged over the view.
    bool isDropTargeted() const { return m_dropTargeted; }
    // The dashed border's colour now.
    QColor borderColor() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDropTargeted(bool targeted);
    void refresh();

    ConversionViewModel& m_viewModel;
    QWidget* m_card;
    WrappedText* m_body;
    QVButton* m_choose;
    bool m_dropTargeted = false;
};

// An indeterminate spinner in the amber of work in progress; it turns only
// while it is shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

// Shown while a scan runs: a spinner and two fixed lines, whatever the folder.
class ScanningStateView : public QWidget {
    Q_OBJECT
public:
    explicit ScanningStateView(QWidget* parent = nullptr);
    ActivitySpinner* spinner() const { return m_spinner; }

private:
    ActivitySpinner* m_spinner;
};
