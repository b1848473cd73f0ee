/*
 * Builds the Help window as a splitter holding the sidebar and the detail reader, over one
 * HelpViewModel owned by the window. Typing in the sidebar's search field updates the model's
 * search text and then its selection. Every selection or content change sends the selected topic
 * to the reader.
 */
#include "Brisolde/HelpWindowView.h"

#include "Brisolde/HelpDetail.h"
#include "Brisolde/HelpSidebar.h"
#include "Brisolde/HelpViewModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>

HelpWindowView::HelpWindowView(HelpContent content, QWidget* parent) : QWidget(parent) {
    // Read before the content is moved into the model.
    const std::optional<QString> imageFolder = content.imageBaseURL();
    m_model = new HelpViewModel(std::move(content), this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_sidebar = new HelpSidebar(m_model, splitter);
    m_detail = new HelpDetail(imageFolder, splitter);
    splitter->addWidget(m_sidebar);
    splitter->addWidget(m_detail);
    splitter->setChildrenCollapsible(false);
    // Extra width goes to the reader, and the sidebar keeps its size when the window grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 580});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    connect(m_sidebar->searchField(), &QLineEdit::textChanged, this, &HelpWindowView::searchEdited);
    const auto showSelected = [this] {
        m_detail->setTopic(m_model->selectedTopic());
    };
    connect(m_model, &HelpViewModel::selectionChanged, this, showSelected);
    connect(m_model, &HelpViewModel::contentChanged, this, showSelected);
    showSelected();
}

void HelpWindowView::searchEdited(const QString& text) {
    // The sidebar rebuilds on the text change first; reconciling may then move the selection onto
    // a result, which updates both the list and the reader.
    m_model->setSearchText(text);
    m_model->reconcileSelection();
}

void HelpWindowView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close that the base handler refused sends no closing signal.
    if (event->isAccepted()) {
        emit closing();
    }
}
