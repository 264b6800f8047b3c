#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <optional>

namespace wendroft {

// Which web addresses the assistant may fetch: public http(s) addresses only. Names are judged
// as written first; the addresses a name resolves to are judged again before any connection.
namespace WebAddressPolicy {

// Why the URL may not be fetched (its scheme, host, credentials or a local name), or none.
std::optional<QString> problem(const QUrl& url);
// By the lower-cased host name as written: localhost, local suffixes, private numeric addresses
// and single-label names. No name is looked up.
bool isLocalHost(const QString& host);
// The bytes of a numeric IPv4 (4) or IPv6 (16) host, as the system's resolver reads it.
std::optional<QByteArray> numericAddress(const QString& host);
// Loopback, private, link-local, multicast, reserved or special-purpose; an IPv4 address carried
// inside an IPv6 one is judged as IPv4.
bool isPrivate(QByteArrayView address);
bool isPrivate(const QHostAddress& address);

} // namespace WebAddressPolicy

} // namespace wendroft
