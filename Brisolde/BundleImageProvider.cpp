/*
 * Resolves the image addresses in help topics from two sources. image() sorts them by scheme. An
 * https address is served from the in-memory m_fetched cache, which fetch and finishFetch fill.
 * Any address that is not http is cut down to its bare file name and read by localImage from the
 * base folder. Each https address is requested at most once, because m_requested is never cleared.
 * When a decoded image lands in m_fetched, imageArrived tells the caller to ask image() again.
 * Both paths decode through decode(), which caps allocation.
 */
#include "Brisolde/BundleImageProvider.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Yields nothing when QImageReader cannot read the data or would exceed the allocation limit,
// since read() then returns a null image.
std::optional<QImage> decode(QIODevice* device) {
    QImageReader reader(device);
    reader.setAllocationLimit(BundleImageProvider::kAllocationLimitMiB);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace

BundleImageProvider::BundleImageProvider(std::optional<QString> baseFolder, QObject* parent)
    : QObject(parent), m_baseFolder(std::move(baseFolder)) {}

std::optional<QImage> BundleImageProvider::image(const QUrl& url) {
    if (url.isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme();
    // Returning here also keeps an http address from falling through to the local file-name
    // lookup.
    if (scheme == QLatin1String("http")) {
        return std::nullopt;
    }
    if (scheme == QLatin1String("https")) {
        if (const auto found = m_fetched.constFind(url); found != m_fetched.constEnd()) {
            return *found;
        }
        // A fetch that fails is never retried: m_requested keeps the address, so image() yields
        // nothing for it for the rest of this object's life.
        fetch(url);
        return std::nullopt;
    }
    // Whatever the address, only its file name counts: a file: address or a
    // path never reads anything outside the image folder.
    const QString fileName = QFileInfo(url.path()).fileName();
    // A path ending in "/" yields an empty file name.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
        return std::nullopt;
    }
    if (auto found = localImage(fileName)) {
        return found;
    }
    // Fallback example: if "diagram.svg" is not in the folder, completeBaseName gives "diagram"
    // and "diagram.png" is tried. For "a.b.jpg" the retry is "a.b.png".
    const QString base = QFileInfo(fileName).completeBaseName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) {
        return std::nullopt;
    }
    return localImage(base + QStringLiteral(".png"));
}

std::optional<QImage> BundleImageProvider::localImage(const QString& fileName) const {
    if (!m_baseFolder) {
        return std::nullopt;
    }
    // canonicalFilePath resolves links and is empty when the folder does not exist.
    const QString folder = QFileInfo(*m_baseFolder).canonicalFilePath();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    // A symbolic link in the folder may point anywhere: the file's own
    // canonical path must still lie inside it.
    const QFileInfo info(folder + QLatin1Char('/') + fileName);
    const QString path = info.canonicalFilePath();
    // The appended "/" keeps a sibling folder from passing as inside: with folder "/x/images", the
    // path "/x/images2/a.png" fails the test. Files over 16 MiB are refused before they are read.
    if (path.isEmpty() || !path.startsWith(folder + QLatin1Char('/')) ||
        !QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxLocalImageBytes) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return decode(&file);
}

void BundleImageProvider::fetch(const QUrl& url) {
    if (m_requested.contains(url)) {
        return;
    }
    m_requested.insert(url);
    if (!m_network) {
        // The network manager is created on the first https fetch and is owned by this object.
        m_network = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(url);
    // Redirects are not followed, so a 3xx reply fails the status check in finishFetch.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The transfer is aborted after 15 s without data.
    request.setTransferTimeout(kRemoteTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    // A buffer size of 0 means the buffer is unlimited; the size cap is enforced instead by
    // aborting in the progress handler below.
    reply->setReadBufferSize(0);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // total is -1 when the length is unknown. A declared length over 5 MiB aborts at once;
        // otherwise received catches an oversized body. An aborted reply reaches finishFetch with
        // an error and is dropped.
        if (received > kMaxRemoteImageBytes || total > kMaxRemoteImageBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishFetch(reply); });
}

void BundleImageProvider::finishFetch(QNetworkReply* reply) {
    // Deferred deletion keeps the reply usable for the rest of this function.
    reply->deleteLater();
    // A reply with no HTTP status reads as 0 and fails the 2xx range test.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        return;
    }
    // Reading one byte past the cap tells whether the body exceeded it: a read of 5 MiB + 1 bytes
    // means the body is too large.
    const QByteArray bytes = reply->read(kMaxRemoteImageBytes + 1);
    if (bytes.size() > kMaxRemoteImageBytes) {
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (auto image = decode(&buffer)) {
        // The cache is filled before the signal is emitted, so a handler's call to image() finds
        // the image. The request URL is the address fetch was given, because redirects are never
        // followed.
        m_fetched.insert(reply->request().url(), *image);
        emit imageArrived(reply->request().url());
    }
}
