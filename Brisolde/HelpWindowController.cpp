/*
 * Keeps the registered Help content in a function-local static and the one open window behind a
 * QPointer in the shared controller, which is created on first use and never deleted. show()
 * builds a window only when none is open. The window's closing signal, or its deletion, empties
 * the pointer, so the next request builds a new window.
 */
#include "Brisolde/HelpWindowController.h"

#include "Brisolde/HelpWindowView.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

std::optional<HelpContent>& registered() {
    static std::optional<HelpContent> content;
    return content;
}

} // namespace

HelpWindowController& HelpWindowController::shared() {
    static HelpWindowController* controller = new HelpWindowController;
    return *controller;
}

void HelpWindowController::registerContent(const HelpContent& content) {
    registered() = content;
}

const std::optional<HelpContent>& HelpWindowController::registeredContent() {
    return registered();
}

void HelpWindowController::showRegisteredHelp() {
    if (const auto& content = registered()) {
        shared().show(*content);
    }
}

void HelpWindowController::showHelp(const HelpContent& content) {
    registerContent(content);
    shared().show(content);
}

void HelpWindowController::show(const HelpContent& content) {
    if (!m_window) {
        // Content reaches a window only here; later calls with other content reuse the open window
        // as it is.
        auto* window = new HelpWindowView(content);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Help alone does not keep the application running once its main
        // window has closed.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->setObjectName(QStringLiteral("Brisolde.HelpWindow"));
        window->setWindowTitle(content.windowTitle());
        window->resize(kWidth, kHeight);
        // Centres the window on the primary screen's available area, and leaves the placement to
        // the system when there is no screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window->size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        connect(window, &HelpWindowView::closing, this, [this, window] { windowClosing(window); });
        m_window = window;
    }
    m_window->show();
    // show() alone does not restore a minimized window.
    if (m_window->isMinimized()) {
        m_window->showNormal();
    }
    m_window->raise();
    m_window->activateWindow();
}

void HelpWindowController::windowClosing(HelpWindowView* window) {
    // Only the window this controller holds is forgotten, so a closing signal from an older window
    // leaves a newer one alone.
    if (m_window == window) {
        m_window = nullptr;
    }
}
