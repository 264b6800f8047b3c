#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>

// Host names looked up once, by whoever then checks the addresses and connects to one of them:
// a second lookup by the network stack could answer differently.
namespace wendroft::HostLookup {

// The addresses of a name, or the error text when it has none.
using Addresses = std::expected<QList<QHostAddress>, QString>;
using Resolver = std::function<QCoro::Task<Addresses>(QString host)>;

// The system's resolver, without blocking the caller's thread.
QCoro::Task<Addresses> addresses(QString host);

} // namespace wendroft::HostLookup
