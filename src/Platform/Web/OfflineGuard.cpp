#include "Platform/Web/OfflineGuard.h"

#include "Support/Dispatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>

#include <utility>
#include <vector>

namespace wendroft {
namespace {

// Touched on the main thread only.
struct GuardState
{
    QPointer<OfflineRules> compiled;
    bool compiling = false;
    std::vector<OfflineGuard::Completion> waiting;
};

GuardState& guardState()
{
    static GuardState state;
    return state;
}

} // namespace

OfflineRules::OfflineRules(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
    setObjectName(kIdentifier);
}

bool OfflineRules::allows(const QUrl& url)
{
    // An allowlist rather than a list of network schemes: documents render untrusted Mermaid and
    // draw.io input, and a scheme nobody thought of must not become a way out.
    const QString scheme = url.scheme().toLower();
    return scheme == kOwnScheme || scheme == QLatin1String("data")
        || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

void OfflineRules::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (allows(info.requestUrl()))
        return;
    info.block(true);
    emit requestBlocked(info.requestUrl());
}

QWebEngineProfile* OfflineRules::makeProfile(QObject* parent)
{
    auto* profile = new QWebEngineProfile(parent);
    profile->setUrlRequestInterceptor(this);
    return profile;
}

void OfflineGuard::list(Completion completion)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    GuardState& state = guardState();
    if (state.compiled) {
        completion(state.compiled);
        return;
    }
    state.waiting.push_back(std::move(completion));
    if (state.compiling)
        return;
    state.compiling = true;
    // The web engine runs only inside a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        finish(nullptr);
        return;
    }
    finish(new OfflineRules(QCoreApplication::instance()));
}

void OfflineGuard::finish(OfflineRules* rules)
{
    // Answered from the event loop even when made at once, as when the list is still being made.
    runOnMain([rules = QPointer<OfflineRules>(rules)] {
        GuardState& state = guardState();
        state.compiled = rules;
        state.compiling = false;
        const std::vector<Completion> waiting = std::exchange(state.waiting, {});
        for (const Completion& completion : waiting)
            completion(rules);
    });
}

} // namespace wendroft
