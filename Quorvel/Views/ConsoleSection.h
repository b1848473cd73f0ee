#pragma once

#include <QWidget>

class ConsoleModel;
class QLabel;
class QListView;
class QueueManager;
class QVButton;
class QVSymbolView;
class QVText;

// The collapsible console under the queue: a header with the line count,
// Copy All and Clear, and while open the queue's console lines, each in the
// colour of what it reports, following the newest line. It starts closed.
class ConsoleSection : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleSection(QueueManager& queue, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    void toggleOpen() { setOpen(!m_open); }
    // Every entry as the queue holds it, joined by line feeds.
    void copyAll();
    void clear();

    QWidget* header() const { return m_header; }
    QVText* countText() const { return m_count; }
    QVButton* copyAllButton() const { return m_copyAll; }
    QVButton* clearButton() const { return m_clear; }
    QListView* lineList() const { return m_list; }
    QLabel* idlePlaceholder() const { return m_idle; }
    ConsoleModel* model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshHeader();
    void scrollToBottom();
    void copySelection();

    QueueManager& m_queue;
    ConsoleModel* m_model;
    bool m_open = false;
    QWidget* m_header;
    QVSymbolView* m_chevronOpen;
    QVSymbolView* m_chevronClosed;
    QVText* m_count;
    QVButton* m_copyAll;
    QVButton* m_clear;
    QWidget* m_area;
    QListView* m_list;
    QLabel* m_idle;
};
