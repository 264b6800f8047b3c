/*
 * Decides whether an address is off limits, in two stages that share the same byte tests.
 * `problem` judges a URL by its text alone and, through `isLocalHost`, turns a numeric host into
 * bytes for `isPrivate`. The `QHostAddress` overload serves addresses that a lookup has already
 * produced. Input that is neither IPv4 nor IPv6 counts as private, so an unknown form is refused.
 */
#include "AI/Tools/WebAddressPolicy.h"

#include <QStringList>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace wendroft::WebAddressPolicy {

using namespace Qt::StringLiterals;

namespace {

struct Prefix
{
    std::array<quint8, 4> bytes;
    int bits;
};

// Special-purpose IPv4 blocks: this network, private, shared, loopback, link-local, protocol
// assignments, documentation, relay anycast, benchmarking, multicast and reserved.
constexpr std::array<Prefix, 15> kPrivateIPv4 { {
    { { 0, 0, 0, 0 }, 8 },
    { { 10, 0, 0, 0 }, 8 },
    { { 100, 64, 0, 0 }, 10 },
    { { 127, 0, 0, 0 }, 8 },
    { { 169, 254, 0, 0 }, 16 },
    { { 172, 16, 0, 0 }, 12 },
    { { 192, 0, 0, 0 }, 24 },
    { { 192, 0, 2, 0 }, 24 },
    { { 192, 88, 99, 0 }, 24 },
    { { 192, 168, 0, 0 }, 16 },
    { { 198, 18, 0, 0 }, 15 },
    { { 198, 51, 100, 0 }, 24 },
    { { 203, 0, 113, 0 }, 24 },
    { { 224, 0, 0, 0 }, 4 },
    { { 240, 0, 0, 0 }, 4 },
} };

bool startsWith(QByteArrayView address, std::initializer_list<quint8> prefix, int bits)
{
    int i = 0;
    for (const quint8 byte : prefix) {
        const int take = std::min(8, bits - 8 * i);
        if (take <= 0)
            break;
        const quint8 mask = quint8(0xFF << (8 - take));
        if ((quint8(address[i]) & mask) != (byte & mask))
            return false;
        ++i;
    }
    return true;
}

bool isPrivateIPv4(QByteArrayView address)
{
    return std::ranges::any_of(kPrivateIPv4, [address](const Prefix& prefix) {
        return startsWith(address,
            { prefix.bytes[0], prefix.bytes[1], prefix.bytes[2], prefix.bytes[3] }, prefix.bits);
    });
}

bool allZero(QByteArrayView bytes)
{
    return std::ranges::all_of(bytes, [](char byte) { return byte == 0; });
}

// The IPv4 address an IPv6 one carries: mapped, compatible, NAT64 and 6to4 forms.
std::optional<QByteArrayView> embeddedIPv4(QByteArrayView address)
{
    // The fixed offsets here and below need a full 16-byte address. The result is a view into the
    // caller's bytes, not a copy.
    const bool mapped
        = allZero(address.first(10)) && quint8(address[10]) == 0xFF && quint8(address[11]) == 0xFF;
    const bool compatible = allZero(address.first(12));
    const bool nat64
        = startsWith(address, { 0x00, 0x64, 0xFF, 0x9B }, 32) && allZero(address.sliced(4, 8));
    const bool localNat64 = startsWith(address, { 0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01 }, 48);
    if (mapped || compatible || nat64 || localNat64)
        return address.sliced(12, 4);
    // In 6to4 the IPv4 address follows the two prefix bytes instead of ending the address:
    // 2002:0a00:0001:: carries 10.0.0.1.
    if (startsWith(address, { 0x20, 0x02 }, 16))
        return address.sliced(2, 4);
    return std::nullopt;
}

bool isPrivateIPv6(QByteArrayView address)
{
    // A carried IPv4 address settles the answer both ways, so the prefixes below are not consulted
    // for it.
    if (const std::optional<QByteArrayView> inner = embeddedIPv4(address))
        return isPrivateIPv4(*inner); // "::" and "::1" carry 0.0.0.0 and 0.0.0.1
    // Seven bits leave the last bit of the byte free, which covers both fc and fd.
    return startsWith(address, { 0xFC }, 7) // unique local
        || startsWith(address, { 0xFE, 0x80 }, 10) // link-local
        || startsWith(address, { 0xFE, 0xC0 }, 10) // site-local
        || startsWith(address, { 0xFF }, 8) // multicast
        || startsWith(address, { 0x01, 0x00, 0, 0, 0, 0, 0, 0 }, 64) // discard
        || startsWith(address, { 0x20, 0x01, 0x0D, 0xB8 }, 32) // documentation
        || startsWith(address, { 0x20, 0x01, 0x00, 0x00 }, 32); // Teredo
}

} // namespace

// The first failing check supplies the message. No value means only that the text is acceptable;
// the addresses behind a name still have to pass `isPrivate`.
std::optional<QString> problem(const QUrl& url)
{
    static const QString kInvalid = u"url must be a valid http(s) address."_s;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return kInvalid;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return kInvalid;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return u"URLs that contain a user name or password are not allowed."_s;
    if (isLocalHost(host))
        return u"Addresses on this computer or the local network can't be fetched."_s;
    return std::nullopt;
}

bool isLocalHost(const QString& host)
{
    qsizetype start = 0;
    qsizetype end = host.size();
    // Outer dots are dropped because "localhost." names the same host; left in place, the dot
    // would defeat the comparison, the suffixes and the single-label test.
    while (start < end && host[start] == u'.')
        ++start;
    while (end > start && host[end - 1] == u'.')
        --end;
    const QString name = host.mid(start, end - start);
    static const QStringList kLocalSuffixes { u".localhost"_s, u".local"_s, u".internal"_s,
        u".lan"_s, u".home.arpa"_s, u".intranet"_s };
    if (name == u"localhost"
        || std::ranges::any_of(kLocalSuffixes, [&](const QString& s) { return name.endsWith(s); }))
        return true;
    if (const std::optional<QByteArray> numeric = numericAddress(name))
        return isPrivate(*numeric);
    // A name made only of dots is empty by now and counts as local too.
    return !name.contains(u'.');
}

std::optional<QByteArray> numericAddress(const QString& host)
{
    addrinfo hints {};
    // With this flag the resolver only parses the text and does no lookup; an ordinary name fails
    // and gives no value.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (host.isEmpty() || getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (found->ai_family == AF_INET) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        bytes = QByteArray(reinterpret_cast<const char*>(&ipv4->sin_addr.s_addr), 4);
    } else if (found->ai_family == AF_INET6) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        bytes = QByteArray(reinterpret_cast<const char*>(ipv6->sin6_addr.s6_addr), 16);
    }
    freeaddrinfo(found);
    return bytes;
}

bool isPrivate(QByteArrayView address)
{
    if (address.size() == 4)
        return isPrivateIPv4(address);
    if (address.size() == 16)
        return isPrivateIPv6(address);
    return true;
}

bool isPrivate(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        // Qt gives this value in host order, so the shifts take the high byte first: 0x0A000001
        // becomes 10, 0, 0, 1.
        const quint32 value = address.toIPv4Address();
        const std::array<char, 4> bytes { char(value >> 24), char(value >> 16), char(value >> 8),
            char(value) };
        return isPrivateIPv4(QByteArrayView(bytes.data(), 4));
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR value = address.toIPv6Address();
        return isPrivateIPv6(QByteArrayView(reinterpret_cast<const char*>(value.c), 16));
    }
    return true;
}

} // namespace wendroft::WebAddressPolicy
