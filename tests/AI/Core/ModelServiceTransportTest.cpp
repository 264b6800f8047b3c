/*
 * Checks where a request to a model service may be sent. The helper checked runs checkedRequest
 * with a resolver from FixedNames, so the outcome rests on a fixed name table and lookups can be
 * counted. The first test looks at the resulting request or error without sending it; the second
 * sends the request to a FakeModelService and inspects what arrived. For plain HTTP to a name, the
 * request URL carries the address that was checked, so connecting needs no further lookup.
 */
#include "AI/Core/ModelServiceTransport.h"

#include "AI/Core/FakeModelService.h"

#include <QNetworkProxy>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// A resolver that knows one name and counts how often it is asked.
struct FixedNames
{
    QString name;
    QList<QHostAddress> addresses;
    int lookups = 0;

    // The returned function captures this, so the object must stay alive and in place for as long
    // as the function is used.
    HostLookup::Resolver resolver()
    {
        // The host is taken by value, so the coroutine keeps its own copy. An unknown name ends in
        // an error value, not an exception.
        return [this](QString host) -> QCoro::Task<HostLookup::Addresses> {
            ++lookups;
            if (host != name)
                co_return std::unexpected(u"Host not found"_s);
            co_return addresses;
        };
    }
};

// Blocks until the coroutine has finished. names is a reference so that the caller can read the
// count afterwards.
std::expected<QNetworkRequest, LLMError> checked(const QString& url, FixedNames& names)
{
    return QCoro::waitFor(
        ModelServiceTransport::checkedRequest(QUrl(url), u"base"_s, names.resolver()));
}

TEST(ModelServiceTransport, PlainHttpGoesOnlyToCheckedLoopbackAddresses)
{
    const QHostAddress v4(QHostAddress::LocalHost);
    const QHostAddress elsewhere(u"192.0.2.7"_s);
    struct Case
    {
        const char* name;
        QString url;
        QList<QHostAddress> addresses; // of "llm.localhost"
        std::optional<LLMError> error;
        QString sentTo; // the host of the request's URL
        int lookups;
    };
    const Case cases[] = {
        { "NameOfLoopback", u"http://llm.localhost:8080/v1"_s, { v4 }, std::nullopt, u"127.0.0.1"_s,
            1 },
        { "NameAlsoElsewhere", u"http://llm.localhost/v1"_s, { v4, elsewhere },
            LLMError::insecureURL(u"base"_s), {}, 1 },
        { "UnknownName", u"http://other.localhost/v1"_s, { v4 },
            LLMError::fromTransport(QNetworkReply::HostNotFoundError, u"Host not found"_s), {}, 1 },
        { "LoopbackLiteral", u"http://127.0.0.1:9/v1"_s, {}, std::nullopt, u"127.0.0.1"_s, 0 },
        { "OtherLiteral", u"http://192.0.2.7/v1"_s, {}, LLMError::insecureURL(u"base"_s), {}, 0 },
        { "Https", u"https://llm.example.com/v1"_s, {}, std::nullopt, u"llm.example.com"_s, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedNames names { u"llm.localhost"_s, c.addresses };
        const auto request = checked(c.url, names);
        // Checked ahead of the error branch, so that refused requests are covered too.
        EXPECT_EQ(names.lookups, c.lookups);
        if (c.error) {
            ASSERT_FALSE(request);
            EXPECT_EQ(request.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(request) << request.error().text().toStdString();
        EXPECT_EQ(request->url().host(), c.sentTo);
        EXPECT_EQ(request->url().path(), u"/v1"_s);
    }
}

// A name the system cannot resolve at all still reaches the service: the request goes to the
// address the check found, with the name in its Host header.
TEST(ModelServiceTransport, RequestReachesTheCheckedAddressUnderItsName)
{
    FakeModelService service;
    service.enqueue(FakeModelService::json(200, R"({"data":[]})"));
    const QUrl base(service.baseURL());
    const QString url = u"http://pinned.invalid:%1/api/v1/models"_s.arg(base.port());
    // A name with an IPv6 and an IPv4 address, where the service listens only on the latter.
    FixedNames names { u"pinned.invalid"_s,
        { QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost) } };
    const auto request = checked(url, names);
    ASSERT_TRUE(request) << request.error().text().toStdString();

    QNetworkAccessManager network;
    // An application-wide proxy could otherwise receive the request in place of the local service.
    network.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Declared after network, so the reply is destroyed before the manager that is its parent.
    std::unique_ptr<QNetworkReply> reply(network.get(*request));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().path, "/api/v1/models");
    // The request URL now holds an address, so the name and port seen here show that the Host
    // header was kept from the original URL.
    EXPECT_EQ(service.requests().first().header("Host"),
        "pinned.invalid:" + QByteArray::number(base.port()));
}

} // namespace
} // namespace wendroft
