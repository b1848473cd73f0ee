#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Finds the images that help topics show. Local images come only from the
// help content's image folder, by file name; remote images only over https,
// fetched once each, capped and timed out, and announced when they arrive.
// Plain http is never fetched, and no other address reads a file.
class BundleImageProvider : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxLocalImageBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxRemoteImageBytes = 5 * 1024 * 1024;
    static constexpr int kRemoteTimeoutMs = 15000;
    static constexpr int kAllocationLimitMiB = 128;

    explicit BundleImageProvider(std::optional<QString> baseFolder, QObject* parent = nullptr);

    // The image for an address, when it is at hand now. An https address not
    // yet fetched starts its one fetch and yields nothing until imageArrived.
    std::optional<QImage> image(const QUrl& url);

    const std::optional<QString>& baseFolder() const { return m_baseFolder; }

signals:
    void imageArrived(const QUrl& url);

private:
    std::optional<QImage> localImage(const QString& fileName) const;
    void fetch(const QUrl& url);
    void finishFetch(QNetworkReply* reply);

    std::optional<QString> m_baseFolder;
    QNetworkAccessManager* m_network = nullptr;
    QSet<QUrl> m_requested;
    QHash<QUrl, QImage> m_fetched;
};
