#pragma once

#include "HalbernConfig.h"

#include <QList>
#include <QObject>

class QAction;
class FeedbackCommands;

// The menu commands of the About, tip and feedback packages, as actions the
// application's menus place: "Send Feedback…", then a separator and "Leave a
// Tip", after the help command; "About <appName>" where the application puts
// its information. The actions belong to this object.
class HalbernCommands : public QObject {
    Q_OBJECT
public:
    HalbernCommands(HalbernConfig config, bool includeDonate, bool includeAbout,
                    QObject* parent = nullptr);

    QAction* feedbackAction() const;
    // The separator before "Leave a Tip"; null without the tip command.
    QAction* tipSeparator() const { return m_tipSeparator; }
    // "Leave a Tip"; null unless includeDonate.
    QAction* tipAction() const { return m_tipAction; }
    // "About " + appName; null unless includeAbout.
    QAction* aboutAction() const { return m_aboutAction; }
    // In order: feedback, then separator and tip when offered.
    QList<QAction*> helpMenuActions() const;

    const HalbernConfig& config() const { return m_config; }
    void openDonatePage() const;

private:
    const HalbernConfig m_config;
    FeedbackCommands* m_feedback = nullptr;
    QAction* m_tipSeparator = nullptr;
    QAction* m_tipAction = nullptr;
    QAction* m_aboutAction = nullptr;
};
