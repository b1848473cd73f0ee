/*
 * Loads help content from a bundle root: a JSON manifest that lists the topics, and one markdown
 * file per topic. load finds the manifest with locateResource and checks its structure with
 * ManifestReader. It collects every topic entry before reading any markdown. loadMarkdown then
 * reads each topic file, putting a notice in place of one it cannot read. Only problems with the
 * manifest become a HelpContentError; a bad topic file does not. groupTopics later sorts the
 * topics into groups for display.
 */
#include "Brisolde/HelpContent.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

const QString kManifestExtension = QStringLiteral("json");
const QString kTopicExtension = QStringLiteral("md");

// Reading of the manifest's JSON; the first failure ends it and names the key.
class ManifestReader {
public:
    // Only the first message is kept. Later reads still run, but fail() ignores their messages, so
    // callers check failure after a batch of reads.
    std::optional<QString> failure;

    // An absent or null key is simply absent and is not a failure. A non-string value, such as the
    // number 3, records a failure. where is appended to the message, for example " of topic 2".
    std::optional<QString> optionalString(const QJsonObject& object, const QString& key,
                                          const QString& where) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        if (!value.isString()) {
            fail(QStringLiteral("the value of \"%1\"%2 is not a string").arg(key, where));
            return std::nullopt;
        }
        return value.toString();
    }

    // After the presence check, the type check is left to optionalString, so a number gets the
    // "not a string" message. Any failure returns "".
    QString requiredString(const QJsonObject& object, const QString& key, const QString& where) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) {
            fail(QStringLiteral("the key \"%1\"%2 is missing").arg(key, where));
            return {};
        }
        return optionalString(object, key, where).value_or(QString());
    }

    void fail(const QString& text) {
        if (!failure) {
            failure = text;
        }
    }
};

HelpContentError unreadable(const QString& name, const QString& underlying) {
    return {HelpContentError::Kind::ManifestUnreadable, name, underlying};
}

} // namespace

QString HelpContentError::message() const {
    switch (kind) {
    case Kind::ManifestNotFound:
        return QStringLiteral("Help manifest '%1' was not found in the bundle.").arg(name);
    case Kind::ManifestUnreadable:
        return QStringLiteral("Help manifest '%1' could not be read: %2").arg(name, underlying);
    }
    // Reached only for a kind value outside the enum.
    return {};
}

HelpContent::HelpContent(QList<HelpTopic> topics, QString windowTitle,
                         std::optional<QString> imageBaseURL)
    : m_topics(std::move(topics)), m_windowTitle(std::move(windowTitle)),
      m_imageBaseURL(std::move(imageBaseURL)) {}

QString HelpContent::locateResource(const QString& name, const QString& defaultExtension,
                                    const QString& bundleRoot) {
    // Only names of files directly in the root: a folder part, "." or ".."
    // could reach outside it.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
        return {};
    }
    QString base = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a leading dot from splitting an extension. Examples: "guide.md" gives base
    // "guide" and extension "md". "guide" and "guide." both get the default extension. "." and
    // ".." end with base "." and are refused below.
    if (dot > 0) {
        base = name.left(dot);
        extension = name.mid(dot + 1);
    }
    if (extension.isEmpty()) {
        extension = defaultExtension;
    }
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) {
        return {};
    }
    const QString path = bundleRoot + QLatin1Char('/') + base + QLatin1Char('.') + extension;
    // isFile rejects folders as well as missing paths.
    return QFileInfo(path).isFile() ? path : QString();
}

QString HelpContent::loadMarkdown(const QString& markdownFile, const QString& title,
                                  const QString& bundleRoot) {
    const QString path = locateResource(markdownFile, kTopicExtension, bundleRoot);
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError) {
                // hasError catches invalid UTF-8, so such a file gets the notice and not
                // replacement characters.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                QString text = decoder.decode(bytes);
                if (!decoder.hasError()) {
                    return text;
                }
            }
        }
    }
    // The same notice is used when the file is missing, cannot be opened, fails to read or is not
    // UTF-8.
    return QStringLiteral("# ") + title +
           QStringLiteral("\n\n*This help topic could not be loaded.*\n\nThe file **") +
           markdownFile +
           QStringLiteral("** is missing from the app bundle. Please report this to the app "
                          "developer.");
}

std::variant<HelpContent, HelpContentError> HelpContent::load(const QString& manifestName,
                                                              const QString& bundleRoot) {
    const QString path = locateResource(manifestName, kManifestExtension, bundleRoot);
    if (path.isEmpty()) {
        return HelpContentError{HelpContentError::Kind::ManifestNotFound, manifestName, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return unreadable(manifestName, file.errorString());
    }
    const QByteArray bytes = file.readAll();
    // readAll can fail after a successful open; that failure is reported the same way as an open
    // failure.
    if (file.error() != QFileDevice::NoError) {
        return unreadable(manifestName, file.errorString());
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return unreadable(manifestName, QStringLiteral("the JSON is malformed (%1 at offset %2)")
                                            .arg(parseError.errorString())
                                            .arg(parseError.offset));
    }
    if (!document.isObject()) {
        return unreadable(manifestName, QStringLiteral("the top level is not a JSON object"));
    }
    const QJsonObject manifest = document.object();
    ManifestReader reader;
    // windowTitle is checked before topics, so a non-string windowTitle is reported ahead of any
    // topic problem.
    const std::optional<QString> windowTitle =
        reader.optionalString(manifest, QStringLiteral("windowTitle"), QString());
    const QJsonValue topicsValue = manifest.value(QStringLiteral("topics"));
    if (reader.failure) {
        return unreadable(manifestName, *reader.failure);
    }
    // "topics": null counts as missing.
    if (topicsValue.isUndefined() || topicsValue.isNull()) {
        return unreadable(manifestName, QStringLiteral("the key \"topics\" is missing"));
    }
    if (!topicsValue.isArray()) {
        return unreadable(manifestName, QStringLiteral("the value of \"topics\" is not an array"));
    }

    // Entries hold only validated strings. No markdown is read until every topic has passed, so
    // one bad topic returns before any file read.
    struct Entry {
        QString id, title, markdownFile;
        std::optional<QString> group;
    };
    QList<Entry> entries;
    const QJsonArray array = topicsValue.toArray();
    for (qsizetype index = 0; index < array.size(); ++index) {
        // Messages count topics from 1: index 0 is "topic 1".
        const QString where = QStringLiteral(" of topic %1").arg(index + 1);
        if (!array.at(index).isObject()) {
            return unreadable(manifestName,
                              QStringLiteral("topic %1 is not a JSON object").arg(index + 1));
        }
        const QJsonObject object = array.at(index).toObject();
        Entry entry;
        entry.id = reader.requiredString(object, QStringLiteral("id"), where);
        entry.title = reader.requiredString(object, QStringLiteral("title"), where);
        entry.markdownFile = reader.requiredString(object, QStringLiteral("markdownFile"), where);
        entry.group = reader.optionalString(object, QStringLiteral("group"), where);
        // Checked after all four reads of a topic. Example: a topic lacking both id and title
        // reports only the missing id.
        if (reader.failure) {
            return unreadable(manifestName, *reader.failure);
        }
        entries.append(std::move(entry));
    }

    QList<HelpTopic> topics;
    topics.reserve(entries.size());
    for (const Entry& entry : entries) {
        // An empty topics array is accepted and gives content with no topics. Ids are not checked
        // for duplicates.
        topics.append({entry.id, entry.title,
                       loadMarkdown(entry.markdownFile, entry.title, bundleRoot), entry.group});
    }
    // The image folder is always bundleRoot + "/images", whether or not it exists.
    return HelpContent(std::move(topics), windowTitle.value_or(QStringLiteral("Help")),
                       bundleRoot + QStringLiteral("/images"));
}

QList<HelpTopicGroup> HelpContent::groups() const {
    return groupTopics(m_topics);
}

QList<HelpTopicGroup> HelpContent::groupTopics(const QList<HelpTopic>& topics) {
    // A key no group name can take, so that ungrouped topics and a group
    // named "" stay apart.
    const QString ungrouped = QChar(0) + QStringLiteral("__ungrouped__");
    QList<HelpTopicGroup> groups;
    QHash<QString, qsizetype> indexOfKey;
    for (const HelpTopic& topic : topics) {
        const QString key = topic.group.value_or(ungrouped);
        auto found = indexOfKey.constFind(key);
        if (found == indexOfKey.constEnd()) {
            // The stored index is the position of the group about to be appended. Example: topics
            // grouped A, none, A, B give groups A (2 topics), "" (1) and B (1).
            found = indexOfKey.insert(key, groups.size());
            groups.append({key == ungrouped ? QString() : key, {}});
        }
        groups[*found].topics.append(topic);
    }
    return groups;
}
