#pragma once

#include "Brisolde/HelpContent.h"

#include <QWidget>

class HelpDetail;
class HelpSidebar;
class HelpViewModel;
class QSplitter;

// The Help window: the sidebar with its search field and the reader, side
// by side, over one view model that lives exactly as long as the window.
class HelpWindowView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 420;

    explicit HelpWindowView(HelpContent content, QWidget* parent = nullptr);

    HelpViewModel* model() const { return m_model; }
    HelpSidebar* sidebar() const { return m_sidebar; }
    HelpDetail* detail() const { return m_detail; }

signals:
    // The window is closing; sent once the close was accepted.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void searchEdited(const QString& text);

    HelpViewModel* m_model;
    HelpSidebar* m_sidebar;
    HelpDetail* m_detail;
};
