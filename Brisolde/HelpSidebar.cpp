/*
 * Renders the Help sidebar from a HelpViewModel: a search field over a stack that shows either an
 * unavailable message or a tree of group headers and topic rows. rebuild() refills the item model
 * from the view model's groups and search hits whenever the content or the search text changes,
 * and showSelection() mirrors the view model's selected id onto the tree. takeSelection() sends a
 * user's click back to the view model. The m_updating flag stops the selection changes made by the
 * other two from echoing back. The delegate draws each row from the custom roles, with hit ranges
 * shown bold over a faint accent.
 */
#include "Brisolde/HelpSidebar.h"

#include "Brisolde/HelpUnavailableView.h"
#include "Brisolde/HelpViewModel.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextLayout>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Also the width every row's size hint reports and the sidebar's minimum width.
constexpr int kMinimumWidth = 200;
// Inset on the left, top and right of each row; sizeHint counts it twice, top and bottom.
constexpr int kRowPadding = 4;
constexpr int kSnippetSpacing = 2;
// A snippet gets at most this many lines, and sizeHint reserves all of them whenever a snippet
// exists, however short it is.
constexpr int kSnippetLines = 2;

QFont captionFont(const QFont& base) {
    QFont font = base;
    // Snippets are drawn at 85% of the row font, e.g. 12 pt becomes 10.2 pt.
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

// Bold on the accent colour at a quarter of its strength.
QList<QTextLayout::FormatRange> highlightFormats(const QList<HelpTextRange>& ranges,
                                                 const QPalette& palette, qsizetype offset,
                                                 qsizetype length) {
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    QColor accent = palette.color(QPalette::Highlight);
    accent.setAlphaF(0.25);
    format.setBackground(accent);
    QList<QTextLayout::FormatRange> formats;
    for (const HelpTextRange& range : ranges) {
        // Clips each range to the window [offset, offset + length) and makes it relative to
        // offset; e.g. start 3 and length 6, with offset 5 and length 10, becomes start 0 and
        // length 4. Ranges wholly outside the window are dropped.
        const qsizetype start = std::max(range.start, offset);
        const qsizetype end = std::min(range.start + range.length, offset + length);
        if (end > start) {
            formats.append({int(start - offset), int(end - start), format});
        }
    }
    return formats;
}

// Draws one line of marked text, elided at the tail to the width; returns
// the height used.
qreal drawLine(QPainter* painter, const QFont& font, const QPalette& palette, const QString& text,
               const QList<HelpTextRange>& ranges, qsizetype offset, QPointF origin, qreal width) {
    const QFontMetricsF metrics(font);
    // Only the text from offset on is laid out, so the highlight ranges, which index the full
    // text, are shifted by offset.
    QString line = text.mid(offset);
    const QString elided = metrics.elidedText(line, Qt::ElideRight, width);
    QTextLayout layout(elided, font);
    // When the text was elided its last character is the ellipsis, so the marks stop before it;
    // otherwise they cover the whole line.
    layout.setFormats(highlightFormats(ranges, palette, offset,
                                       elided == line ? line.size() : elided.size() - 1));
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    // A width far beyond the text keeps the already elided string on one line instead of letting
    // the layout wrap it.
    textLine.setLineWidth(1e6);
    layout.endLayout();
    layout.draw(painter, origin);
    // The advance is one line spacing of the font, even for empty text.
    return metrics.lineSpacing();
}

// Draws text wrapped to at most a number of lines, the last elided at its tail.
void drawWrapped(QPainter* painter, const QFont& font, const QPalette& palette,
                 const HelpHighlightedText& text, QPointF origin, qreal width, int maxLines) {
    QTextLayout layout(text.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    // Lays out wrapped lines until one is left for the rest; with maxLines 2 only the first
    // wrapped line is taken here, and with 1 or fewer none, so all the text goes to the elided
    // last line.
    while (lines.size() < maxLines - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    qreal y = origin.y();
    qsizetype consumed = 0;
    for (const QTextLine& line : lines) {
        // Each wrapped line goes through drawLine by cutting the text at the line's end and
        // starting at its start, so the marks keep their positions in the full text.
        y += drawLine(painter, font, palette, text.text.left(line.textStart() + line.textLength()),
                      text.highlights, line.textStart(), QPointF(origin.x(), y), width);
        consumed = line.textStart() + line.textLength();
    }
    // The text the laid-out lines did not take is drawn as one last line from that position,
    // elided at its tail; nothing more is drawn when all of it fit.
    if (consumed < text.text.size()) {
        drawLine(painter, font, palette, text.text, text.highlights, consumed,
                 QPointF(origin.x(), y), width);
    }
}

} // namespace

void HelpSidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& styleOption,
                                const QModelIndex& index) const {
    // Lets the style draw the background, selection and focus with the text blanked, because the
    // text is drawn below with its marks.
    QStyleOptionViewItem option = styleOption;
    initStyleOption(&option, index);
    const QString plain = option.text;
    option.text.clear();
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);

    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    // A selected row swaps in the highlighted-text colour so it stays readable on the selection;
    // the palette copy carries that colour into the drawn layouts.
    QPalette palette = option.palette;
    const QColor textColor = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    palette.setColor(QPalette::Text, textColor);
    painter->setPen(textColor);
    // There is no bottom inset, so the lower padding that sizeHint adds stays free below the text.
    const QRectF area = QRectF(option.rect).adjusted(kRowPadding, kRowPadding, -kRowPadding, 0);

    // Group headers are bold single lines in the placeholder colour with no marks, and use neither
    // the title nor the snippet role.
    if (index.data(HelpSidebar::IsHeaderRole).toBool()) {
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(plain, Qt::ElideRight, int(area.width())));
        painter->restore();
        return;
    }

    // Every topic row has a TitleRole, marked while searching and plain otherwise, and the title
    // is drawn at the row's top left.
    const auto title = index.data(HelpSidebar::TitleRole).value<HelpHighlightedText>();
    const qreal titleHeight = drawLine(painter, option.font, palette, title.text, title.highlights,
                                       0, area.topLeft(), area.width());
    const QVariant snippet = index.data(HelpSidebar::SnippetRole);
    // Rows without a snippet leave SnippetRole unset, so only search hits that have a snippet get
    // this second block, placed below the title plus kSnippetSpacing.
    if (snippet.isValid()) {
        QPalette secondary = palette;
        // Snippets are dimmed to the placeholder colour, except on a selected row, where they
        // share the selected text colour.
        secondary.setColor(QPalette::Text,
                           selected ? textColor : palette.color(QPalette::PlaceholderText));
        painter->setPen(secondary.color(QPalette::Text));
        drawWrapped(painter, captionFont(option.font), secondary,
                    snippet.value<HelpHighlightedText>(),
                    area.topLeft() + QPointF(0, titleHeight + kSnippetSpacing), area.width(),
                    kSnippetLines);
    }
    painter->restore();
}

QSize HelpSidebarDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    // The height follows the fonts: e.g. a line spacing of 16 gives 16 + 8 = 24, and a snippet
    // with a caption line spacing of 13 adds 2 + 2 × 13, for 52 in all.
    int height = metrics.lineSpacing() + 2 * kRowPadding;
    if (index.data(HelpSidebar::SnippetRole).isValid()) {
        height +=
            kSnippetSpacing + kSnippetLines * QFontMetrics(captionFont(option.font)).lineSpacing();
    }
    return {kMinimumWidth, height};
}

HelpSidebar::HelpSidebar(HelpViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_searchField(new QLineEdit(this)),
      m_stack(new QStackedWidget(this)), m_unavailable(new HelpUnavailableView(m_stack)),
      m_list(new QTreeView(m_stack)), m_items(new QStandardItemModel(this)) {
    setMinimumWidth(kMinimumWidth);
    m_searchField->setPlaceholderText(tr("Search Help"));
    m_searchField->setClearButtonEnabled(true);
    // The model is set before the selection model is connected below, because the view only has
    // that selection model once it has a model.
    m_list->setModel(m_items);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setIndentation(0);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate is parented to the list and is deleted with it.
    m_list->setItemDelegate(new HelpSidebarDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The unavailable view is added first, so it is the stack's page until rebuild() chooses one.
    m_stack->addWidget(m_unavailable);
    m_stack->addWidget(m_list);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_searchField);
    layout->addWidget(m_stack);

    // Changes to the content and to the search text both refill the rows; a selection change only
    // moves the highlight.
    connect(m_model, &HelpViewModel::contentChanged, this, &HelpSidebar::rebuild);
    connect(m_model, &HelpViewModel::searchTextChanged, this, &HelpSidebar::rebuild);
    connect(m_model, &HelpViewModel::selectionChanged, this, &HelpSidebar::showSelection);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HelpSidebar::takeSelection);
    // Fills the rows and the selection for the model's current state, since no signal has been
    // sent yet.
    rebuild();
}

bool HelpSidebar::showsList() const {
    return m_stack->currentWidget() == m_list;
}

void HelpSidebar::rebuild() {
    // Raised so the selection changes caused by clearing and refilling the model are not taken as
    // the user's choice.
    m_updating = true;
    m_items->clear();
    // Empty content is checked before the search, so an app with no topics shows that message
    // whatever the search text is.
    if (m_model->isEmpty()) {
        m_unavailable->setTexts(tr("No Help Topics"),
                                tr("This app hasn't provided any help content yet."));
        m_stack->setCurrentWidget(m_unavailable);
    } else if (m_model->hasNoResults()) {
        // The title shows the search text as typed, not the trimmed query.
        m_unavailable->setTexts(tr("No Results for \u201C%1\u201D").arg(m_model->searchText()),
                                tr("Check the spelling or try a new search."));
        m_stack->setCurrentWidget(m_unavailable);
    } else {
        // Ids are expected to be unique; with duplicates every row keeps its
        // own hit, and selecting picks the first row of the id.
        QHash<QString, HelpSearchHit> hits;
        // Keeps the first hit for each id; when not searching there are no hits, and every row
        // takes its plain title.
        for (const HelpSearchHit& hit : m_model->searchHits()) {
            if (!hits.contains(hit.topic.id)) {
                hits.insert(hit.topic.id, hit);
            }
        }
        const auto makeRow = [&](const HelpTopic& topic) {
            auto* item = new QStandardItem(topic.title);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setData(topic.id, TopicIdRole);
            item->setToolTip(topic.title);
            const auto hit = hits.constFind(topic.id);
            if (hit != hits.constEnd()) {
                item->setData(QVariant::fromValue(hit->highlightedTitle), TitleRole);
                if (hit->snippet) {
                    item->setData(QVariant::fromValue(*hit->snippet), SnippetRole);
                }
            } else {
                item->setData(QVariant::fromValue(HelpHighlightedText{topic.title, {}}), TitleRole);
            }
            return item;
        };
        for (const HelpTopicGroup& group : m_model->groups()) {
            // Topics of a group with an empty name sit at the top level; a named group gets a
            // non-selectable header row with its topics as children.
            QStandardItem* parent = m_items->invisibleRootItem();
            if (!group.name.isEmpty()) {
                auto* header = new QStandardItem(group.name);
                header->setFlags(Qt::ItemIsEnabled);
                header->setData(true, IsHeaderRole);
                parent->appendRow(header);
                parent = header;
            }
            for (const HelpTopic& topic : group.topics) {
                parent->appendRow(makeRow(topic));
            }
        }
        // Headers cannot be collapsed by the user, so every group is expanded here once its rows
        // exist.
        m_list->expandAll();
        m_stack->setCurrentWidget(m_list);
    }
    m_updating = false;
    // Puts the model's selection back on the new rows, or clears the list's selection when that
    // topic is not among them.
    showSelection();
}

void HelpSidebar::showSelection() {
    m_updating = true;
    QModelIndex target;
    // Searches the whole tree, the children of headers included, for the first row whose id
    // matches exactly and case-sensitively.
    if (const auto selection = m_model->selection()) {
        const QModelIndexList found =
            m_items->match(m_items->index(0, 0), TopicIdRole, *selection, 1,
                           Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive);
        if (!found.isEmpty()) {
            target = found.first();
        }
    }
    if (target.isValid()) {
        // Makes the row current and selected and scrolls it into view; m_updating keeps
        // takeSelection from writing it back.
        m_list->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(target);
    } else {
        m_list->selectionModel()->clearSelection();
    }
    m_updating = false;
}

void HelpSidebar::takeSelection() {
    // Ignores the selection changes made by rebuild() or showSelection().
    if (m_updating) {
        return;
    }
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    // Losing the list's selection never clears the view model's selection.
    if (selected.isEmpty()) {
        return;
    }
    const QVariant id = selected.first().data(TopicIdRole);
    if (id.isValid()) {
        m_model->setSelection(id.toString());
    }
    // A row of a duplicate id leads back to the first row with that id.
    showSelection();
}
