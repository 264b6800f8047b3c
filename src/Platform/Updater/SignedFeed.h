#pragma once

#include "Platform/Updater/UpdateError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>

namespace wendroft {

// One release as the feed describes it: nothing in it is trusted before its signature verifies.
struct UpdateOffer
{
    QString version; // dotted numbers, compared as such
    QUrl download; // http or https
    QByteArray sha256; // 32 bytes: the digest of the file behind `download`
    qint64 size = 0; // bytes

    friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// The update feed: a JSON object {"payload": base64, "signature": base64} whose payload is the
// UTF-8 JSON object {"version", "url", "sha256" (hex), "size"}, signed with Ed25519 over the
// payload's exact bytes.
namespace SignedFeed {

constexpr qsizetype kPublicKeyBytes = 32;
// A feed larger than this is refused unread.
constexpr qint64 kMaximumBytes = 64 * 1024;

// The release the feed describes, once its signature verifies with the raw Ed25519 public key.
[[nodiscard]] std::expected<UpdateOffer, UpdateError> open(
    const QByteArray& feed, const QByteArray& publicKey);

// True when `version` is a newer release than `running`.
bool isNewer(const QString& version, const QString& running);

} // namespace SignedFeed
} // namespace wendroft
