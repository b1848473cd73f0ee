#pragma once

#include "Brisolde/HelpSearchHit.h"

#include <QStyledItemDelegate>
#include <QWidget>

class HelpUnavailableView;
class HelpViewModel;
class QLineEdit;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

Q_DECLARE_METATYPE(HelpHighlightedText)

// Paints one sidebar row: a group header, a topic title, or a search hit's
// marked title over a two-line snippet.
class HelpSidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The left column of the Help window: the search field over the topics in
// their groups, or over the search hits while searching. The list's selection
// is the view model's.
class HelpSidebar : public QWidget {
    Q_OBJECT

public:
    enum Role {
        TopicIdRole = Qt::UserRole + 1,
        IsHeaderRole,
        // HelpHighlightedText: the title, marked while searching.
        TitleRole,
        // HelpHighlightedText, absent when the row has no snippet.
        SnippetRole,
    };

    explicit HelpSidebar(HelpViewModel* model, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_searchField; }
    QTreeView* list() const { return m_list; }
    QStandardItemModel* listModel() const { return m_items; }
    HelpUnavailableView* unavailableView() const { return m_unavailable; }
    bool showsList() const;

private:
    void rebuild();
    void showSelection();
    void takeSelection();

    HelpViewModel* m_model;
    QLineEdit* m_searchField;
    QStackedWidget* m_stack;
    HelpUnavailableView* m_unavailable;
    QTreeView* m_list;
    QStandardItemModel* m_items;
    bool m_updating = false;
};
