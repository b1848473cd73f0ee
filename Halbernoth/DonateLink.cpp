/*
 * Shows a clickable rich-text link to the configured donate URL; the URL and the title are escaped
 * into the anchor, and activating the link opens the stored URL through HalbernLinks.
 */
#include "DonateLink.h"

#include "HalbernLinks.h"

DonateLink::DonateLink(const HalbernConfig& config, std::optional<QString> label, QWidget* parent)
    : QLabel(parent), m_destination(config.donateURL()) {
    const QString title = label.value_or(QStringLiteral("\u2665 Leave a Tip"));
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(m_destination.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                     title.toHtmlEscaped()));
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The activated link string is ignored, and the stored destination is opened instead.
    connect(this, &QLabel::linkActivated, this, [this] { activate(); });
}

void DonateLink::activate() const {
    HalbernLinks::open(m_destination);
}
