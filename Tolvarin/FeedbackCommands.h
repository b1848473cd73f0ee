#pragma once

#include "FeedbackConfig.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QAction;
class FeedbackView;

// The window that hosts the feedback form: fixed 460 x 540, "Send Feedback",
// titled and closable only. Cancel, Escape and the close button all end in
// `finished`, which aborts a send in progress; it is deleted once closed.
class FeedbackWindow : public QDialog {
    Q_OBJECT
public:
    FeedbackWindow(const FeedbackConfig& config, QWidget* parent);

    FeedbackView* view() const { return m_view; }

private:
    FeedbackView* m_view = nullptr;
};

// Owns the one feedback window of the process: shows it window-modal on the
// active window when there is one, else as a centred window of its own, and
// brings it forward (keeping its draft) while it is open.
class FeedbackPresenter : public QObject {
    Q_OBJECT
public:
    static FeedbackPresenter& shared();

    void show(const FeedbackConfig& config);
    void close();
    FeedbackWindow* window() const { return m_window; }

private:
    QPointer<FeedbackWindow> m_window;
};

// The "Send Feedback…" command.
class FeedbackCommands : public QObject {
    Q_OBJECT
public:
    explicit FeedbackCommands(FeedbackConfig config, QObject* parent = nullptr);

    QAction* sendFeedbackAction() const { return m_action; }

private:
    const FeedbackConfig m_config;
    QAction* m_action = nullptr;
};
