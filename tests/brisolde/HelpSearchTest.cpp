/*
 * Checks HelpViewModel's search and selection and the HelpSearchHit helpers behind it. Setting
 * search text trims it, matches topic titles and markdown bodies ignoring case, and keeps the
 * content's topic order; each listed topic gets a hit with highlighted title ranges and an
 * optional snippet. reconcileSelection is a separate call made after a search change to move the
 * selection when the selected topic is filtered out. HelpTextRange values are start and length
 * pairs into the highlighted text.
 */
#include "Brisolde/HelpViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Ranges = QList<HelpTextRange>;
const QString kEllipsis = QString(QChar(0x2026));

// Wraps topics under the window title "Help"; each topic is id, title, markdown and optional
// group, in that order.
HelpContent content(QList<HelpTopic> topics) {
    return HelpContent(std::move(topics), "Help");
}

TEST(HelpSearch, QueriesListTopicsByTitleThenMarkdown) {
    HelpViewModel model(
        content({{"j1", "Joining Recordings", "Split pieces become one file.", "Use"},
                 {"v1", "Verification", "A byte-exact check hashes streams.", "Use"},
                 {"w1", "Watch Folders", "Pieces that settle are JOINED.", {}}}));
    struct Case {
        QString text;
        QStringList ids;
        bool searching;
    };
    // Whitespace-only text means not searching and lists every topic; "join" matches the title
    // "Joining" and the body word "JOINED"; group and id text never match.
    const Case cases[] = {
        {"", {"j1", "v1", "w1"}, false},
        {"  \n\t ", {"j1", "v1", "w1"}, false},
        {"  join  ", {"j1", "w1"}, true},
        {"BYTE-EXACT", {"v1"}, true},
        {"Use", {}, true}, // neither the group
        {"v1", {}, true},  // nor the id is searched
        {"verif", {"v1"}, true},
        {"nothing here", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        model.setSearchText(c.text);
        QStringList ids;
        for (const HelpTopic& topic : model.filteredTopics()) {
            ids.append(topic.id);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(model.isSearching(), c.searching);
        // hasNoResults holds only while searching with nothing found, and hits exist only while
        // searching, one per listed topic.
        EXPECT_EQ(model.hasNoResults(), c.searching && c.ids.isEmpty());
        EXPECT_EQ(model.searchHits().size(), c.searching ? c.ids.size() : 0);
    }
    model.setSearchText("join");
    // While searching, groups follow the filtered topics: "Use" from j1, then the ungrouped w1
    // under an empty name.
    ASSERT_EQ(model.groups().size(), 2);
    EXPECT_EQ(model.groups()[0].name, "Use");
    EXPECT_EQ(model.groups()[1].name, "");
}

TEST(HelpSearch, HitsMarkTitleAndSnippetWhereTheyMatch) {
    const HelpTopic titleOnly{"a", "Join a Join", "nothing relevant", {}};
    // The trimmed query marks both "Join" words at 0 and 7, four letters each; a title-only match
    // leaves no snippet.
    const HelpSearchHit byTitle(titleOnly, " join ");
    EXPECT_EQ(byTitle.highlightedTitle,
              (HelpHighlightedText{"Join a Join", Ranges{{0, 4}, {7, 4}}}));
    EXPECT_EQ(byTitle.snippet, std::nullopt);

    const HelpSearchHit byText(HelpTopic{"b", "Settings", "Choose **Join** now", {}}, "join");
    EXPECT_TRUE(byText.highlightedTitle.highlights.isEmpty());
    ASSERT_TRUE(byText.snippet);
    // The snippet keeps the markdown markup, so the match starts at 9, just after "Choose **".
    EXPECT_EQ(*byText.snippet, (HelpHighlightedText{"Choose **Join** now", Ranges{{9, 4}}}));

    // Occurrences never overlap: "aa" in "aaa" marks the first two letters only.
    EXPECT_EQ(HelpSearchHit::matchRanges("aa", "aaa"), (Ranges{{0, 2}}));
    EXPECT_EQ(HelpSearchHit::matchRanges("aa", "aaaa"), (Ranges{{0, 2}, {2, 2}}));
    EXPECT_TRUE(HelpSearchHit::matchRanges("", "aaa").isEmpty());
    // A whitespace-only query marks nothing.
    EXPECT_TRUE(HelpSearchHit::highlighted("aaa", "   ").highlights.isEmpty());
}

TEST(HelpSearch, SnippetWindowAndCleaning) {
    // 72 grapheme clusters on either side of the match fit in the snippet window; a 73rd adds an
    // ellipsis on that side and drops the furthest character.
    const QString before72(72, 'x'), before73(73, 'x'), after72(72, 'y'), after73(73, 'y');
    struct Case {
        const char* name;
        QString markdown;
        QString query;
        std::optional<QString> snippet;
    };
    // Runs of white space collapse to single spaces, markdown markers are stripped only from the
    // snippet's start, a text of markers alone gives an empty string, and no match or a blank
    // query gives nullopt.
    const Case cases[] = {
        {"72 before", before72 + "KEY", "key", before72 + "KEY"},
        {"73 before", before73 + "KEY", "key", kEllipsis + before72 + "KEY"},
        {"72 after", "KEY" + after72, "key", "KEY" + after72},
        {"73 after", "KEY" + after73, "key", "KEY" + after72 + kEllipsis},
        {"white space", "a\n\n\tb   KEY\r\nc", "key", "a b KEY c"},
        {"leading markers", "## > - * | KEY | x # y", "key", "KEY | x # y"},
        {"markers only", "# ", "#", ""},
        {"no match", "abc", "key", std::nullopt},
        {"blank query", "abc", " \n", std::nullopt},
        // Characters are grapheme clusters: an accent that combines counts once.
        {"clusters", QString("e\u0301").repeated(72) + "KEY", "key",
         QString("e\u0301").repeated(72) + "KEY"},
        {"padded query", "find  the word", "  the ", "find the word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelpSearchHit::makeSnippet(c.markdown, c.query), c.snippet);
    }
    // Cut on both sides: the markers before the window are gone with it.
    const auto both = HelpSearchHit::makeSnippet("# " + before73 + "KEY" + after73, "key");
    // With 73 on both sides one x and one y are dropped, and the leading "# " lies outside the
    // window.
    EXPECT_EQ(both, kEllipsis + before72 + "KEY" + after72 + kEllipsis);
}

TEST(HelpSearch, ReconcilingTheSelection) {
    HelpViewModel model(content({{"start", "Getting Started", "Choose a source folder.", {}},
                                 {"join", "Joining", "Rename patterns and tokens.", {}},
                                 {"verify", "Verification", "Seals and checks.", {}}}));
    EXPECT_EQ(model.selection(), "start");
    QSignalSpy selectionSpy(&model, &HelpViewModel::selectionChanged);
    QSignalSpy searchSpy(&model, &HelpViewModel::searchTextChanged);

    // Pairs the two calls, since setting search text alone does not move the selection.
    const auto search = [&](const QString& text) {
        model.setSearchText(text);
        model.reconcileSelection();
    };
    search("zzz"); // no results: the selection and the shown topic stay
    EXPECT_EQ(model.selection(), "start");
    EXPECT_EQ(model.selectedTopic()->id, "start");
    search("SEALS"); // the selected topic is filtered out: the first hit is chosen
    EXPECT_EQ(model.selection(), "verify");
    search(""); // clearing keeps it
    EXPECT_EQ(model.selection(), "verify");
    // Only the move to "verify" changed the selection, while each of the three searches changed
    // the text.
    EXPECT_EQ(selectionSpy.count(), 1);
    EXPECT_EQ(searchSpy.count(), 3);

    model.setSearchText("");
    model.setSelection("verify");
    EXPECT_EQ(searchSpy.count(), 3); // equal values notify no one
    EXPECT_EQ(selectionSpy.count(), 1);

    model.setSelection(std::nullopt);
    search("");
    EXPECT_EQ(model.selection(), "start"); // an absent selection becomes the first topic
    model.setSelection("no such topic");
    // An id with no matching topic leaves selectedTopic empty rather than falling back to another
    // topic.
    EXPECT_EQ(model.selectedTopic(), std::nullopt);
}

TEST(HelpSearch, DuplicateIdsAndEmptyContent) {
    // With duplicate ids the selection resolves to the first topic, while hit("x") during a search
    // finds the topic that matched; empty content never gains a selection and reports no results
    // while searching.
    HelpViewModel model(content({{"x", "First", "one", {}}, {"x", "Second", "two", {}}}));
    EXPECT_EQ(model.selectedTopic()->title, "First");
    model.setSearchText("two");
    ASSERT_TRUE(model.hit("x"));
    EXPECT_EQ(model.hit("x")->topic.title, "Second");

    HelpViewModel empty(content({}));
    EXPECT_EQ(empty.selection(), std::nullopt);
    empty.setSearchText("x");
    empty.reconcileSelection();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.hasNoResults());
    EXPECT_EQ(empty.selection(), std::nullopt);
}

} // namespace
