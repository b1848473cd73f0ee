/*
 * Builds the feedback, tip and About actions from the one configuration this object keeps, each
 * parented to it. Feedback comes from a FeedbackCommands child; the tip and About actions exist
 * only when asked for, and are wired to the donate page and the About dialog.
 */
#include "HalbernCommands.h"

#include "FeedbackCommands.h"
#include "HalbernAbout.h"
#include "HalbernLinks.h"

#include <QAction>

HalbernCommands::HalbernCommands(HalbernConfig config, bool includeDonate, bool includeAbout,
                                 QObject* parent)
    : QObject(parent), m_config(std::move(config)) {
    m_feedback = new FeedbackCommands(m_config.feedbackConfig(), this);
    if (includeDonate) {
        m_tipSeparator = new QAction(this);
        m_tipSeparator->setSeparator(true);
        m_tipAction = new QAction(QStringLiteral("Leave a Tip"), this);
        connect(m_tipAction, &QAction::triggered, this, [this] { openDonatePage(); });
    }
    if (includeAbout) {
        m_aboutAction = new QAction(QStringLiteral("About ") + m_config.appName, this);
        m_aboutAction->setMenuRole(QAction::AboutRole);
        connect(m_aboutAction, &QAction::triggered, this, [this] { HalbernAbout::show(m_config); });
    }
}

QAction* HalbernCommands::feedbackAction() const {
    return m_feedback->sendFeedbackAction();
}

QList<QAction*> HalbernCommands::helpMenuActions() const {
    QList<QAction*> actions{feedbackAction()};
    if (m_tipAction != nullptr) {
        // The separator and the tip action are made together, so testing the tip alone decides
        // both.
        actions << m_tipSeparator << m_tipAction;
    }
    return actions;
}

void HalbernCommands::openDonatePage() const {
    HalbernLinks::open(m_config.donateURL());
}
