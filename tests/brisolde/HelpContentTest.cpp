/*
 * Checks HelpContent. It covers loading a JSON manifest and its markdown topic files from a bundle
 * folder, the error kind and message when the manifest is missing or cannot be decoded, the notice
 * that replaces a topic file that cannot be read, and the grouping of topics. Bundle gives each
 * test a fresh temporary folder, writes named files into it and loads a manifest from it by name.
 * Each load yields either content or an error in a std::variant, never both.
 */
#include "Brisolde/HelpContent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A bundle root folder in a temporary directory.
class Bundle {
public:
    QString root() const { return m_dir.path(); }
    void put(const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        // A failed ASSERT in this void helper ends only the helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The default name has no extension and finds help-manifest.json, while manual.data is taken
    // as given, and manual alone finds no manifest.
    std::variant<HelpContent, HelpContentError> load(const QString& name = "help-manifest") {
        return HelpContent::load(name, root());
    }

private:
    QTemporaryDir m_dir;
};

// The markdown placed in stead of an unreadable topic names the file exactly as the manifest wrote
// it.
QString notice(const QString& title, const QString& file) {
    return "# " + title + "\n\n*This help topic could not be loaded.*\n\nThe file **" + file +
           "** is missing from the app bundle. Please report this to the app developer.";
}

TEST(HelpContent, ManifestFieldsAndDecodingFailures) {
    struct Case {
        const char* manifest;
        // The title when it loads, or the unreadable text after the prefix.
        std::optional<QString> title;
        QString underlying;
    };
    const QString topic = R"({"id":"a","title":"A","markdownFile":"a"})";
    // A missing or null windowTitle falls back to Help, an empty one stays empty, and unknown keys
    // are ignored. Topics are numbered from 1 in messages. When a topic has both a missing id and
    // a non-string title, the missing id is the one reported.
    const Case cases[] = {
        {R"({"topics":[]})", "Help", {}},
        {R"({"windowTitle":null,"topics":[]})", "Help", {}},
        {R"({"windowTitle":"","topics":[]})", "", {}},
        {R"({"windowTitle":"Quorvel Help","topics":[],"extra":1})", "Quorvel Help", {}},
        {R"({"windowTitle":5,"topics":[]})", {}, R"(the value of "windowTitle" is not a string)"},
        {R"({})", {}, R"(the key "topics" is missing)"},
        {R"({"topics":null})", {}, R"(the key "topics" is missing)"},
        {R"({"topics":{}})", {}, R"(the value of "topics" is not an array)"},
        {R"({"topics":[{"id":"a","title":"A"}]})",
         {},
         R"(the key "markdownFile" of topic 1 is missing)"},
        {R"({"topics":[{"id":"a","title":"A","markdownFile":"a","group":5}]})",
         {},
         R"(the value of "group" of topic 1 is not a string)"},
        {R"({"topics":[{"title":3,"markdownFile":"a"}]})",
         {},
         R"(the key "id" of topic 1 is missing)"},
        {R"({"topics":[7]})", {}, "topic 1 is not a JSON object"},
        {R"([])", {}, "the top level is not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        Bundle bundle;
        bundle.put("help-manifest.json", c.manifest);
        const auto loaded = bundle.load();
        if (c.title) {
            ASSERT_TRUE(std::holds_alternative<HelpContent>(loaded));
            EXPECT_EQ(std::get<HelpContent>(loaded).windowTitle(), *c.title);
        } else {
            ASSERT_TRUE(std::holds_alternative<HelpContentError>(loaded));
            const HelpContentError error = std::get<HelpContentError>(loaded);
            EXPECT_EQ(error.kind, HelpContentError::Kind::ManifestUnreadable);
            EXPECT_EQ(error.message(),
                      "Help manifest 'help-manifest' could not be read: " + c.underlying);
        }
    }
}

TEST(HelpContent, MalformedJsonAndMissingManifest) {
    Bundle bundle;
    // The manifest is cut off in the middle of the array.
    bundle.put("help-manifest.json", "{\"topics\": [");
    const auto malformed = bundle.load();
    ASSERT_TRUE(std::holds_alternative<HelpContentError>(malformed));
    EXPECT_TRUE(std::get<HelpContentError>(malformed).message().startsWith(
        "Help manifest 'help-manifest' could not be read: the JSON is malformed ("));

    // Other names, other extensions, and names with a path part or made only of dots are all
    // reported as not found, with the name kept as given.
    for (const QString name :
         {"other", "help-manifest.txt", "./help-manifest", "../x/help-manifest", ".", ".."}) {
        SCOPED_TRACE(name.toStdString());
        const auto missing = bundle.load(name);
        ASSERT_TRUE(std::holds_alternative<HelpContentError>(missing));
        EXPECT_EQ(std::get<HelpContentError>(missing),
                  (HelpContentError{HelpContentError::Kind::ManifestNotFound, name, {}}));
        EXPECT_EQ(std::get<HelpContentError>(missing).message(),
                  "Help manifest '" + name + "' was not found in the bundle.");
    }
}

TEST(HelpContent, ResourceNamesWithAndWithoutExtension) {
    Bundle bundle;
    // Topic names without an extension get .md. Names that have one, even notes.v2.txt, are used
    // as they stand, so notes.v2.md is never read.
    bundle.put("manual.data", R"({"topics":[
        {"id":"plain","title":"Plain","markdownFile":"plain"},
        {"id":"text","title":"Text","markdownFile":"notes.v2.txt"},
        {"id":"md","title":"Md","markdownFile":"plain.md"}]})");
    bundle.put("plain.md", "plain *text*");
    bundle.put("notes.v2.txt", "text file");
    bundle.put("notes.v2.md", "wrong file");
    const auto loaded = bundle.load("manual.data");
    ASSERT_TRUE(std::holds_alternative<HelpContent>(loaded));
    const HelpContent content = std::get<HelpContent>(loaded);
    ASSERT_EQ(content.topics().size(), 3);
    EXPECT_EQ(content.topics()[0].markdown, "plain *text*");
    EXPECT_EQ(content.topics()[1].markdown, "text file");
    EXPECT_EQ(content.topics()[2].markdown, "plain *text*");
    // Images are looked up under an images folder in the bundle root.
    EXPECT_EQ(content.imageBaseURL(), bundle.root() + "/images");
    EXPECT_TRUE(std::holds_alternative<HelpContentError>(bundle.load("manual")));
}

TEST(HelpContent, UnreadableTopicFilesBecomeTheNoticeInTheirPlace) {
    Bundle bundle;
    bundle.put("help-manifest.json", R"({"topics":[
        {"id":"gone","title":"Gone","markdownFile":"Missing File"},
        {"id":"latin","title":"Latin","markdownFile":"latin.md","group":null},
        {"id":"outside","title":"Outside","markdownFile":"../outside"},
        {"id":"ok","title":"Fine","markdownFile":"ok"}]})");
    // A lone \xe9 byte is not valid UTF-8, so this topic gets the notice; ok.md holds the same
    // letter properly encoded.
    bundle.put("latin.md", "caf\xe9");
    bundle.put("ok.md", "fine \xc3\xa9");
    QDir(bundle.root()).mkdir("sub");
    // The manifest names ../outside, a path that leaves the bundle root, so that topic gets the
    // notice.
    bundle.put("sub/outside.md", "not reachable");
    const auto loaded = bundle.load();
    ASSERT_TRUE(std::holds_alternative<HelpContent>(loaded));
    const QList<HelpTopic> topics = std::get<HelpContent>(loaded).topics();
    ASSERT_EQ(topics.size(), 4);
    // A missing file keeps its id and title but gets the notice as markdown and no group.
    EXPECT_EQ(topics[0], (HelpTopic{"gone", "Gone", notice("Gone", "Missing File"), {}}));
    EXPECT_EQ(topics[1].markdown, notice("Latin", "latin.md"));
    EXPECT_EQ(topics[1].group, std::nullopt);
    EXPECT_EQ(topics[2].markdown, notice("Outside", "../outside"));
    EXPECT_EQ(topics[3].markdown, QString::fromUtf8("fine \xc3\xa9"));
}

TEST(HelpContent, GroupsInOrderOfFirstOccurrence) {
    const auto topic = [](const char* id, std::optional<QString> group) {
        return HelpTopic{id, id, {}, std::move(group)};
    };
    const HelpTopic first = topic("1", "alpha"), second = topic("2", std::nullopt),
                    third = topic("3", "beta"), fourth = topic("4", "alpha");
    // Groups appear in order of first occurrence, so alpha collects topics 1 and 4 even though
    // other topics come between them.
    EXPECT_EQ(
        HelpContent({first, second, third, fourth}, "Help").groups(),
        (QList<HelpTopicGroup>{{"alpha", {first, fourth}}, {"", {second}}, {"beta", {third}}}));

    // An empty group name and no group are two groups, both named "".
    const HelpTopic named = topic("e", ""), loose = topic("n", std::nullopt),
                    again = topic("e2", "");
    // An empty group name and a missing group stay separate groups.
    EXPECT_EQ(HelpContent({named, loose, again}, "Help").groups(),
              (QList<HelpTopicGroup>{{"", {named, again}}, {"", {loose}}}));

    const HelpContent empty({}, "Help");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.groups().isEmpty());

    // Duplicate ids both stay, in manifest order.
    Bundle bundle;
    bundle.put("help-manifest.json", R"({"topics":[
        {"id":"x","title":"One","markdownFile":"a"},{"id":"x","title":"Two","markdownFile":"a"}]})");
    const auto loaded = bundle.load();
    ASSERT_TRUE(std::holds_alternative<HelpContent>(loaded));
    ASSERT_EQ(std::get<HelpContent>(loaded).topics().size(), 2);
    // Duplicate ids are both kept in manifest order, and the second topic keeps its own title.
    EXPECT_EQ(std::get<HelpContent>(loaded).topics()[1].title, "Two");
}

} // namespace
