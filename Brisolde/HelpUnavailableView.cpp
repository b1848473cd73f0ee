/*
 * Shows a title and a description as two centred, word-wrapped labels, with stretches above and
 * below that keep them in the middle of the view; setTexts replaces both at once and the getters
 * read them back.
 */
#include "Brisolde/HelpUnavailableView.h"

#include <QLabel>
#include <QVBoxLayout>

HelpUnavailableView::HelpUnavailableView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_description(new QLabel(this)) {
    for (QLabel* label : {m_title, m_description}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // Plain text, so a search text shown in the title is never read as markup.
        label->setTextFormat(Qt::PlainText);
    }
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);
    m_description->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch();
}

void HelpUnavailableView::setTexts(const QString& title, const QString& description) {
    m_title->setText(title);
    m_description->setText(description);
}

QString HelpUnavailableView::title() const {
    return m_title->text();
}
QString HelpUnavailableView::description() const {
    return m_description->text();
}
