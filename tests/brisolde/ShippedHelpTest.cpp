/*
 * Loads the help topics compiled into the ":/help" resource through HelpContent::load and checks
 * every topic. Ids must be unique, and no topic may carry the load-failure placeholder text.
 * MarkdownRenderer must turn each topic into HTML that opens with the topic's escaped title as an
 * h1 and omits no raw HTML, and the text must have no macOS wording. It then checks that a set of
 * expected titles is present and that the groups come in a fixed order.
 */
#include "Brisolde/HelpContent.h"
#include "Brisolde/MarkdownRenderer.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The topics compiled into the application's ":/help" resource.
TEST(ShippedHelp, EveryTopicLoadsAndRenders) {
    const auto loaded = HelpContent::load("help-manifest", ":/help");
    // load returns a variant holding either the content or a HelpContentError, so the error's
    // message is printed when loading fails.
    ASSERT_TRUE(std::holds_alternative<HelpContent>(loaded))
        << std::get<HelpContentError>(loaded).message().toStdString();
    const HelpContent content = std::get<HelpContent>(loaded);
    EXPECT_EQ(content.windowTitle(), "Quorvel Help");
    ASSERT_FALSE(content.isEmpty());

    QSet<QString> ids, titles;
    for (const HelpTopic& topic : content.topics()) {
        SCOPED_TRACE(topic.id.toStdString());
        // Checking before inserting makes a repeated id fail under the trace of the second topic
        // that uses it.
        EXPECT_FALSE(ids.contains(topic.id));
        ids.insert(topic.id);
        titles.insert(topic.title);
        EXPECT_FALSE(topic.markdown.contains("This help topic could not be loaded."));
        const QString html = MarkdownRenderer::toHtml(topic.markdown);
        // The title is HTML-escaped before comparing, so a title containing & or < still matches
        // the rendered heading.
        EXPECT_TRUE(html.startsWith("<h1>" + topic.title.toHtmlEscaped() + "</h1>"));
        EXPECT_FALSE(html.contains("raw HTML omitted"));
        // macOS words have no place in the Linux application's help.
        for (const char* word : {"Finder", "Command-", "⌘", "Dock", "Library/"}) {
            EXPECT_FALSE(topic.markdown.contains(word)) << word;
        }
    }
    for (const char* expected : {"Getting Started", "Fast and Byte-Exact Checks",
                                 "Watching a Folder", "FFmpeg Not Found", "Sending Feedback"}) {
        EXPECT_TRUE(titles.contains(expected)) << expected;
    }
    QStringList groups;
    for (const HelpTopicGroup& group : content.groups()) {
        groups.append(group.name);
    }
    EXPECT_EQ(groups, (QStringList{"Basics", "Joining", "Verification", "Watch Folders",
                                   "Troubleshooting"}));
}

} // namespace
