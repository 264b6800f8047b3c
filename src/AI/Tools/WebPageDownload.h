#pragma once

#include "AI/Core/CancellationToken.h"
#include "AI/Core/HostLookup.h"
#include "AI/Core/ToolError.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace wendroft {

// A page as it arrived: at most the byte limit of its body, and its Content-Type.
struct WebPage
{
    QByteArray body;
    QByteArray contentType;
};

// Who may be reached. The defaults are the public web; tests admit their own loopback server.
struct WebAccess
{
    using Addresses = HostLookup::Addresses;

    // Why a URL (the first or one a redirect names) may not be fetched, judged by its text.
    std::function<std::optional<QString>(const QUrl&)> problem;
    // The addresses of a host name; the error text when it has none.
    HostLookup::Resolver resolve;
    // Whether an address and port may be connected to.
    std::function<bool(const QHostAddress&, quint16 port)> admits;

    std::chrono::milliseconds idleTimeout { 20'000 };
    std::chrono::milliseconds totalTimeout { 45'000 };

    static WebAccess publicWeb();
};

// Downloads one page over plain or TLS HTTP without a proxy. Every host, the first and each
// redirect's (at most 10), is resolved here, refused when any of its addresses is not admitted,
// and reached only at the address that was checked, so no later lookup can lead elsewhere.
// Reading stops at maxBytes; a cut page is no error.
class WebPageDownload
{
public:
    static constexpr qsizetype kMaxBytes = 1'500'000;
    static constexpr int kMaxRedirects = 10;

    static QCoro::Task<std::expected<WebPage, ToolError>> get(
        QUrl url, WebAccess access, CancellationToken cancel);
};

} // namespace wendroft
