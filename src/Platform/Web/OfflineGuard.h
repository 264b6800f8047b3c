#pragma once

#include <QLatin1String>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

class QWebEngineProfile;

namespace wendroft {

// The rule list that keeps every web view of the program offline: a request goes through only
// when its scheme is the program's own web scheme, data:, blob: or about:. Everything else
// (http, https, ws, wss, file, ...) is blocked, so a rendered document reaches neither the
// network nor local files. Requests are seen on the main thread.
class OfflineRules : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OfflineRules)

public:
    static constexpr QLatin1String kIdentifier { "md.offline.2" };
    static constexpr QLatin1String kOwnScheme { "wendroft-drawio" };

    explicit OfflineRules(QObject* parent = nullptr);

    static bool allows(const QUrl& url);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // A new off-the-record profile (nothing kept on disk) whose requests pass these rules.
    // The rules must outlive the profile.
    QWebEngineProfile* makeProfile(QObject* parent);

signals:
    void requestBlocked(const QUrl& url);
};

// Hands out the program's one rule list. Completions run on the main thread: at once when the
// list exists, else in call order when it has been made. They get nullptr when no list can be
// made (no GUI application to host a web engine); the next call then tries again.
class OfflineGuard
{
public:
    using Completion = std::function<void(OfflineRules*)>;

    // Main thread only.
    static void list(Completion completion);

private:
    static void finish(OfflineRules* rules);
};

} // namespace wendroft
