/*
 * Turns the raw bytes of an update feed into a release offer or an error. Data goes from the outer
 * JSON through base64 decoding to the signature check, and only then is the payload parsed as a
 * release. That order matters: no field of the payload is read before its bytes have verified. The
 * version comparison stands apart from this path.
 */
#include "Platform/Updater/SignedFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

#include <openssl/evp.h>

#include <memory>

namespace wendroft::SignedFeed {
namespace {

constexpr qsizetype kDigestBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

UpdateError malformed()
{
    return { UpdateError::Kind::MalformedFeed, {} };
}

std::optional<QByteArray> base64(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // By default the decoder skips characters that are not base64; with this option it fails on
    // them, so damaged text is not decoded into other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool verifies(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    // A key of the wrong length ends here too, so open reports it as BadSignature, not as
    // MalformedFeed.
    if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char*>(publicKey.constData()),
            size_t(publicKey.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Only a result of 1 below counts as success, since OpenSSL reports failures as zero or
    // negative values.
    if (!key || !context)
        return false;
    // Ed25519 hashes the message itself: no digest is named.
    return EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(),
               reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()),
               reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
        == 1;
}

std::expected<UpdateOffer, UpdateError> release(const QByteArray& payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return std::unexpected(malformed());
    const QJsonObject object = document.object();
    UpdateOffer offer;
    offer.version = object.value(QLatin1String("version")).toString();
    offer.download = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    offer.sha256 = QByteArray::fromHex(object.value(QLatin1String("sha256")).toString().toLatin1());
    const QJsonValue size = object.value(QLatin1String("size"));
    // A missing size becomes -1 and is refused below. A fraction is cut, 10.5 to 10, and then
    // differs from the double it came from.
    offer.size = size.isDouble() ? qint64(size.toDouble()) : -1;
    const QString scheme = offer.download.scheme();
    // Missing strings read as empty and fail here: no version parses as null, no url has no host,
    // and no sha256 gives 0 bytes instead of 32.
    if (QVersionNumber::fromString(offer.version).isNull() || !offer.download.isValid()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        || offer.download.host().isEmpty() || offer.sha256.size() != kDigestBytes || offer.size <= 0
        || double(offer.size) != size.toDouble())
        return std::unexpected(malformed());
    return offer;
}

} // namespace

std::expected<UpdateOffer, UpdateError> open(const QByteArray& feed, const QByteArray& publicKey)
{
    const QJsonDocument document = QJsonDocument::fromJson(feed);
    if (!document.isObject())
        return std::unexpected(malformed());
    const std::optional<QByteArray> payload
        = base64(document.object().value(QLatin1String("payload")));
    const std::optional<QByteArray> signature
        = base64(document.object().value(QLatin1String("signature")));
    if (!payload || !signature)
        return std::unexpected(malformed());
    if (!verifies(*payload, *signature, publicKey))
        return std::unexpected(UpdateError { UpdateError::Kind::BadSignature, {} });
    return release(*payload);
}

// Segments compare as numbers, so 1.10 is newer than 1.9; an equal version is not newer.
bool isNewer(const QString& version, const QString& running)
{
    // Trailing zeros name the same release: 0.1.0 is 0.1.
    return QVersionNumber::compare(QVersionNumber::fromString(version).normalized(),
               QVersionNumber::fromString(running).normalized())
        > 0;
}

} // namespace wendroft::SignedFeed
