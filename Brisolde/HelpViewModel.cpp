/*
 * Holds the Help window's content, selected id and search text, and computes the filtered topics,
 * groups and search hits from them anew on every call, so each such call rescans all topics.
 */
#include "Brisolde/HelpViewModel.h"

HelpViewModel::HelpViewModel(HelpContent content, QObject* parent)
    : QObject(parent), m_content(std::move(content)) {
    if (!m_content.isEmpty()) {
        // Starts on the first topic in content order; empty content starts with no selection.
        m_selection = m_content.topics().first().id;
    }
}

void HelpViewModel::setContent(HelpContent content) {
    // The selection is kept as it is, so it may name a topic the new content lacks, and then
    // selectedTopic() returns nothing.
    m_content = std::move(content);
    emit contentChanged();
}

void HelpViewModel::setSelection(std::optional<QString> selection) {
    if (selection == m_selection) {
        return;
    }
    m_selection = std::move(selection);
    emit selectionChanged();
}

void HelpViewModel::setSearchText(const QString& searchText) {
    if (searchText == m_searchText) {
        return;
    }
    m_searchText = searchText;
    emit searchTextChanged();
}

QList<HelpTopic> HelpViewModel::filteredTopics() const {
    // Matching is a case-insensitive substring test of the trimmed query against the title or the
    // markdown; e.g. "Print" matches a topic whose body says "printing".
    const QString trimmed = query();
    if (trimmed.isEmpty()) {
        return m_content.topics();
    }
    QList<HelpTopic> topics;
    for (const HelpTopic& topic : m_content.topics()) {
        if (topic.title.contains(trimmed, Qt::CaseInsensitive) ||
            topic.markdown.contains(trimmed, Qt::CaseInsensitive)) {
            topics.append(topic);
        }
    }
    return topics;
}

QList<HelpTopicGroup> HelpViewModel::groups() const {
    return HelpContent::groupTopics(filteredTopics());
}

bool HelpViewModel::hasNoResults() const {
    // Without a search this is false, even for empty content.
    return isSearching() && filteredTopics().isEmpty();
}

QList<HelpSearchHit> HelpViewModel::searchHits() const {
    QList<HelpSearchHit> hits;
    const QString trimmed = query();
    if (trimmed.isEmpty()) {
        return hits;
    }
    for (const HelpTopic& topic : filteredTopics()) {
        hits.append(HelpSearchHit(topic, trimmed));
    }
    return hits;
}

std::optional<HelpSearchHit> HelpViewModel::hit(const QString& topicId) const {
    // Builds every hit and returns the first with the id, so one lookup costs a full search.
    for (const HelpSearchHit& hit : searchHits()) {
        if (hit.topic.id == topicId) {
            return hit;
        }
    }
    return std::nullopt;
}

std::optional<HelpTopic> HelpViewModel::selectedTopic() const {
    if (!m_selection) {
        return std::nullopt;
    }
    for (const HelpTopic& topic : m_content.topics()) {
        if (topic.id == *m_selection) {
            return topic;
        }
    }
    return std::nullopt;
}

void HelpViewModel::reconcileSelection() {
    const QList<HelpTopic> topics = filteredTopics();
    if (topics.isEmpty()) {
        return;
    }
    // Keeps a selection that is still among the results; otherwise it selects the first result.
    // E.g. with topics A, B and C, A selected and only B and C matching, the selection becomes B.
    if (m_selection) {
        for (const HelpTopic& topic : topics) {
            if (topic.id == *m_selection) {
                return;
            }
        }
    }
    setSelection(topics.first().id);
}
