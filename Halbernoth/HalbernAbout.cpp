/*
 * Builds the About dialog: the app icon, name, version and a row of credit links taken from the
 * config. credits() picks the links the config has, and creditsHtml() joins them into one centred
 * paragraph. show() keeps at most one dialog open through a static QPointer, and builds a new one
 * from the config of the first call after the last one closed.
 */
#include "HalbernAbout.h"

#include "FeedbackEnvironment.h"
#include "HalbernLinks.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace HalbernAbout {

namespace {

// Four non-breaking spaces, written only between two links.
const QString separator = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");

// Gives no address when the email is absent, empty, not a valid strict mailto URL, or contains a
// space.
std::optional<QUrl> mailAddress(const std::optional<QString>& supportEmail) {
    if (!supportEmail || supportEmail->isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(QStringLiteral("mailto:") + *supportEmail, QUrl::StrictMode);
    if (!url.isValid() || supportEmail->contains(QLatin1Char(' '))) {
        return std::nullopt;
    }
    return url;
}

} // namespace

QList<Credit> credits(const HalbernConfig& config) {
    QList<Credit> out;
    // Absent URLs are skipped, so the list keeps the order Website, Tip Jar, Privacy, Email with
    // its gaps closed.
    const auto add = [&out](const char* label, const std::optional<QUrl>& url) {
        if (url) {
            out.append({QString::fromUtf8(label), *url});
        }
    };
    add("Website", config.websiteURL);
    add("Tip Jar", config.donateURL());
    add("Privacy", config.privacyURL);
    add("Email", mailAddress(config.supportEmail));
    return out;
}

void appendLink(QString& creditsHtml, const QString& label, const std::optional<QUrl>& url) {
    if (!url) {
        return;
    }
    if (!creditsHtml.isEmpty()) {
        creditsHtml += separator;
    }
    // The URL is fully encoded, and both it and the label are HTML-escaped, so neither can break
    // out of the anchor's markup.
    creditsHtml +=
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(url->toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped());
}

QString creditsHtml(const HalbernConfig& config) {
    QString links;
    for (const Credit& credit : credits(config)) {
        appendLink(links, credit.label, credit.url);
    }
    // With no links the result is an empty centred paragraph.
    return QStringLiteral("<p align=\"center\">") + links + QStringLiteral("</p>");
}

HalbernAboutDialog* show(const HalbernConfig& config, QWidget* parent) {
    static QPointer<HalbernAboutDialog> open;
    // A dialog that is already open is only raised; its config and parent stay those of the call
    // that built it.
    if (!open) {
        open = new HalbernAboutDialog(config, parent);
        // Forgotten once closed, though deleted only later, so that the next
        // show does not bring back a dialog on its way out.
        QObject::connect(open, &QDialog::finished, open, [] { open = nullptr; });
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

} // namespace HalbernAbout

HalbernAboutDialog::HalbernAboutDialog(const HalbernConfig& config, QWidget* parent)
    : QDialog(parent) {
    // Deleted once closed, and the QPointer in show() then reads null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ") + config.appName);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);

    auto* name = new QLabel(config.appName, this);
    name->setObjectName(QStringLiteral("appName"));
    // Plain text, so the app name is shown literally and not as markup.
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);

    auto* version = new QLabel(
        QStringLiteral("Version ") + FeedbackEnvironment::current().versionString(), this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);

    m_credits = new QLabel(HalbernAbout::creditsHtml(config), this);
    m_credits->setObjectName(QStringLiteral("credits"));
    m_credits->setTextFormat(Qt::RichText);
    m_credits->setAlignment(Qt::AlignCenter);
    m_credits->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_credits, &QLabel::linkActivated, this,
            [](const QString& link) { HalbernLinks::open(QUrl(link, QUrl::StrictMode)); });
    column->addWidget(m_credits);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button closes the dialog, which WA_DeleteOnClose then deletes.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    column->addWidget(buttons);
}
