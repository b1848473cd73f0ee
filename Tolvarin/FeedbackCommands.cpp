/*
 * Presents the feedback form. `FeedbackCommands` owns an action that asks the shared presenter to
 * show the form. The presenter keeps at most one window open, raising it instead of building a
 * second. Each window hosts a `FeedbackView` and deletes itself once closed.
 */
#include "FeedbackCommands.h"

#include "FeedbackEnvironment.h"
#include "FeedbackView.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

FeedbackWindow::FeedbackWindow(const FeedbackConfig& config, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    // The window deletes itself on close, so the presenter must not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Send Feedback"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The guarded pointer makes the view's close callback do nothing once the window is gone.
    QPointer<FeedbackWindow> self(this);
    m_view = new FeedbackView(
        config, FeedbackEnvironment::current(),
        [self] {
            if (self) {
                self->close();
            }
        },
        this);
    layout->addWidget(m_view);
    // The size is fixed to the view's size at construction.
    setFixedSize(m_view->size());
    // Nothing is sent after the user closed the form.
    connect(this, &QDialog::finished, m_view, &FeedbackView::cancelSending);
}

FeedbackPresenter& FeedbackPresenter::shared() {
    static FeedbackPresenter presenter;
    return presenter;
}

void FeedbackPresenter::show(const FeedbackConfig& config) {
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    // With an active window, the form is modal to it; without one, it is centered on the primary
    // screen.
    QWidget* parent = QApplication::activeWindow();
    m_window = new FeedbackWindow(config, parent);
    // Forgotten once closed, though deleted only later: the next show builds
    // a new window with a new draft.
    connect(m_window, &QDialog::finished, this, [this, window = m_window.data()] {
        if (m_window == window) {
            m_window = nullptr;
        }
    });
    if (parent != nullptr) {
        m_window->setWindowModality(Qt::WindowModal);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void FeedbackPresenter::close() {
    if (m_window) {
        m_window->close();
    }
}

FeedbackCommands::FeedbackCommands(FeedbackConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)) {
    // The action's handler passes the stored config to the presenter on each trigger.
    m_action = new QAction(QStringLiteral("Send Feedback\u2026"), this);
    connect(m_action, &QAction::triggered, this,
            [this] { FeedbackPresenter::shared().show(m_config); });
}
