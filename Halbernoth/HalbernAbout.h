#pragma once

#include "HalbernConfig.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QLabel;

// The About dialog: the window icon, the application's name and version, and
// the centred credits "Website    Tip Jar    Privacy" as links.
class HalbernAboutDialog : public QDialog {
    Q_OBJECT
public:
    HalbernAboutDialog(const HalbernConfig& config, QWidget* parent = nullptr);

    QLabel* creditsLabel() const { return m_credits; }

private:
    QLabel* m_credits = nullptr;
};

namespace HalbernAbout {

struct Credit {
    QString label;
    QUrl url;

    bool operator==(const Credit&) const = default;
};

// Shows the one About dialog (brought forward while it is open) and returns it.
HalbernAboutDialog* show(const HalbernConfig& config, QWidget* parent = nullptr);

// "Website", "Tip Jar", "Privacy", "Email", each only when its address exists;
// the tip link always does.
QList<Credit> credits(const HalbernConfig& config);
// Appends one link to the credits' rich text, four spaces after any link
// before it; nothing when the address is absent.
void appendLink(QString& creditsHtml, const QString& label, const std::optional<QUrl>& url);
// The credits as centred rich text.
QString creditsHtml(const HalbernConfig& config);

} // namespace HalbernAbout
