#pragma once

#include "Brisolde/HelpContent.h"
#include "Brisolde/HelpWindowView.h"

#include <QObject>
#include <QPointer>

#include <optional>

// Owns the one Help window of the process. The application registers its
// content at start-up; every later request brings the same window forward
// while it is open, and a request after it closed builds a fresh one.
class HelpWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 560;

    static HelpWindowController& shared();

    // Stores the content that showRegisteredHelp() shows; an open window keeps its own.
    static void registerContent(const HelpContent& content);
    static const std::optional<HelpContent>& registeredContent();
    // Shows the registered content; does nothing before the first registration.
    static void showRegisteredHelp();
    // Registers the content, then shows it.
    static void showHelp(const HelpContent& content);

    // Brings the open window forward, or builds one from the content.
    void show(const HelpContent& content);
    HelpWindowView* window() const { return m_window; }

private:
    HelpWindowController() = default;
    void windowClosing(HelpWindowView* window);

    QPointer<HelpWindowView> m_window;
};
