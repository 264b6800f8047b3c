#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace wendroft {

// One download of a remote image in a session of its own that keeps nothing (no cache, no
// cookies). Only an answer from 200 to 299 whose body stays within the limit counts; redirects
// are followed to http and https only. Main thread.
class ImageDownload : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageDownload)

public:
    struct Timeouts
    {
        std::chrono::milliseconds request { 15'000 }; // longest wait for the next data
        std::chrono::milliseconds resource { 25'000 }; // the whole download
    };
    // The body, or none after a refusal, an error or a time-out.
    using Completion = std::function<void(std::optional<QByteArray>)>;

    // Starts at once; completion runs later on the main thread, unless parent is destroyed first.
    static void start(
        const QUrl& url, qint64 limit, Timeouts timeouts, QObject* parent, Completion completion);

private:
    ImageDownload(qint64 limit, Completion completion, QObject* parent);

    void begin(const QUrl& url, Timeouts timeouts);
    bool isAcceptedStatus() const;
    void checkHeaders();
    void receive();
    void finish();

    qint64 m_limit;
    Completion m_completion;
    QByteArray m_data;
    QNetworkAccessManager* m_session = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer m_deadline;
};

} // namespace wendroft
