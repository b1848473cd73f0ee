#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// One help topic. Selection and search hits refer to a topic by its id.
struct HelpTopic {
    QString id;
    QString title;
    // The whole markdown text, or the notice of a topic file that could not be read.
    QString markdown;
    // Absent: the topic belongs to no group.
    std::optional<QString> group;

    bool operator==(const HelpTopic&) const = default;
};

// The topics of one group, in content order. Ungrouped topics form a group named "".
struct HelpTopicGroup {
    QString name;
    QList<HelpTopic> topics;

    bool operator==(const HelpTopicGroup&) const = default;
};

struct HelpContentError {
    enum class Kind { ManifestNotFound, ManifestUnreadable };

    Kind kind = Kind::ManifestNotFound;
    // The manifest name exactly as the caller passed it.
    QString name;
    // Why the manifest could not be read; empty for ManifestNotFound.
    QString underlying;

    QString message() const;
    bool operator==(const HelpContentError&) const = default;
};

// Everything the Help window shows. A bundle is a resource root folder
// (":/help" in the application, any folder in tests); a resource name is
// found there as root + "/" + base + "." + extension, never in a subfolder.
class HelpContent {
public:
    HelpContent(QList<HelpTopic> topics, QString windowTitle,
                std::optional<QString> imageBaseURL = std::nullopt);

    // Reads the manifest and every topic file it names from the bundle root.
    static std::variant<HelpContent, HelpContentError> load(const QString& manifestName,
                                                            const QString& bundleRoot);
    // One topic's markdown, or the notice naming the file as the manifest wrote it.
    static QString loadMarkdown(const QString& markdownFile, const QString& title,
                                const QString& bundleRoot);
    // The file a resource name stands for in the bundle, or "" when there is none.
    static QString locateResource(const QString& name, const QString& defaultExtension,
                                  const QString& bundleRoot);

    const QList<HelpTopic>& topics() const { return m_topics; }
    const QString& windowTitle() const { return m_windowTitle; }
    // The folder (a file-system or resource path) that topic images are looked up in.
    const std::optional<QString>& imageBaseURL() const { return m_imageBaseURL; }

    bool isEmpty() const { return m_topics.isEmpty(); }
    // The topics by group, groups in order of first occurrence.
    QList<HelpTopicGroup> groups() const;
    static QList<HelpTopicGroup> groupTopics(const QList<HelpTopic>& topics);

private:
    QList<HelpTopic> m_topics;
    QString m_windowTitle;
    std::optional<QString> m_imageBaseURL;
};
