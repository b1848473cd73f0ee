#pragma once

#include "Brisolde/HelpContent.h"
#include "Brisolde/HelpSearchHit.h"

#include <QObject>

#include <optional>

// The state of one Help window: its content, the selected topic's id and the
// search text as typed. Everything the views show is derived from these three
// on each access; setters announce a change only when the value changed
// (content always, having no equality).
class HelpViewModel : public QObject {
    Q_OBJECT

public:
    explicit HelpViewModel(HelpContent content, QObject* parent = nullptr);

    const HelpContent& content() const { return m_content; }
    void setContent(HelpContent content);
    const std::optional<QString>& selection() const { return m_selection; }
    void setSelection(std::optional<QString> selection);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& searchText);

    bool isEmpty() const { return m_content.isEmpty(); }
    QString query() const { return HelpSearchHit::trimmedQuery(m_searchText); }
    bool isSearching() const { return !query().isEmpty(); }
    QList<HelpTopic> filteredTopics() const;
    QList<HelpTopicGroup> groups() const;
    bool hasNoResults() const;
    QList<HelpSearchHit> searchHits() const;
    std::optional<HelpSearchHit> hit(const QString& topicId) const;
    // With duplicate ids the first topic in content order wins.
    std::optional<HelpTopic> selectedTopic() const;
    // Moves the selection onto the search results; a search without results
    // leaves it where it is.
    void reconcileSelection();

signals:
    void contentChanged();
    void selectionChanged();
    void searchTextChanged();

private:
    HelpContent m_content;
    std::optional<QString> m_selection;
    QString m_searchText;
};
