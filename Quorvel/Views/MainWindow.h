#pragma once

#include "App/ConversionViewModel.h"
#include "Views/DesignControls.h"

#include <QMainWindow>

#include <functional>

class QSplitter;
class QStackedWidget;

// The regions of the main window. Each is made by a factory so that the
// parts that own them plug in their own views; a factory left empty leaves
// its region out.
struct MainWindowRegions {
    using Factory = std::function<QWidget*(ConversionViewModel& viewModel, QWidget* parent)>;
    Factory recordingsList;
    Factory emptyState;
    Factory scanningState;
    Factory outputBar;
    Factory queueSection;
    Factory console;
    Factory footer;

    // Every region's own view.
    static MainWindowRegions standard();
};

// The main window: a top row with the source well, Scan and Help; the
// recordings area (empty, scanning or the list) over the output bar; the
// queue over the console; the footer. It holds no model state.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    enum class RecordingsState { empty, scanning, list };

    MainWindow(ConversionViewModel& viewModel, MainWindowRegions regions,
               std::function<void()> showHelp = {}, QWidget* parent = nullptr);

    RecordingsState recordingsState() const;
    QVPathWell* sourceWell() const { return m_sourceWell; }
    QVButton* scanButton() const { return m_scanButton; }
    QVIconButton* helpButton() const { return m_helpButton; }
    QSplitter* splitter() const { return m_splitter; }
    QWidget* recordingsPage(RecordingsState state) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    ConversionViewModel& m_viewModel;
    QVPathWell* m_sourceWell = nullptr;
    QVButton* m_scanButton = nullptr;
    QVIconButton* m_helpButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QStackedWidget* m_recordings = nullptr;
    QWidget* m_pages[3] = {nullptr, nullptr, nullptr};
};
