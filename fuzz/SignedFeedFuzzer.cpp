// The update feed comes from the network. Any feed must be refused or read without a crash; and
// since only a signed payload reaches the payload's reader, half of the inputs are payloads that
// the fuzzer signs itself with a key made at start.
#include "Platform/Updater/SignedFeed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace wendroft;

namespace {

// An Ed25519 key pair made on construction. A failing OpenSSL call aborts the run, since without a
// working key no input could get past the signature check.
struct SigningKey
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key { nullptr, &EVP_PKEY_free };
    QByteArray publicKey;

    SigningKey()
    {
        EVP_PKEY* made = nullptr;
        const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        // OpenSSL reports some failures as 0 and others as negative numbers, so only a result of
        // exactly 1 counts as success.
        if (!context || EVP_PKEY_keygen_init(context.get()) != 1
            || EVP_PKEY_keygen(context.get(), &made) != 1)
            std::abort();
        // Ownership passes here; made stays usable below as a borrowed pointer.
        key.reset(made);
        // Goes in as the buffer's capacity and comes back as the number of bytes written.
        size_t length = SignedFeed::kPublicKeyBytes;
        publicKey.resize(qsizetype(length));
        if (EVP_PKEY_get_raw_public_key(
                made, reinterpret_cast<unsigned char*>(publicKey.data()), &length)
            != 1)
            std::abort();
    }

    QByteArray sign(const QByteArray& message) const
    {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = size_t(signature.size());
        // No digest is named because Ed25519 does its own hashing; it also needs the one-shot
        // EVP_DigestSign rather than piecewise updates.
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
            || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                   &length, reinterpret_cast<const unsigned char*>(message.constData()),
                   size_t(message.size()))
                != 1)
            std::abort();
        return signature;
    }
};

QByteArray signedFeed(const SigningKey& key, const QByteArray& payload)
{
    // The signature covers the raw payload, not its Base64 form. Base64 is needed because a JSON
    // string cannot carry arbitrary bytes.
    const QJsonObject feed { { QStringLiteral("payload"), QString::fromLatin1(payload.toBase64()) },
        { QStringLiteral("signature"), QString::fromLatin1(key.sign(payload).toBase64()) } };
    return QJsonDocument(feed).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made on the first call and shared by later inputs, which saves generating a key each time.
    static const SigningKey key;
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // A first byte of 2 passes the rest on as a complete feed; 3 wraps the rest as a signed
    // payload.
    const QByteArray feed = data[0] % 2 == 0 ? rest : signedFeed(key, rest);
    const std::expected<UpdateOffer, UpdateError> offer = SignedFeed::open(feed, key.publicKey);
    if (offer)
        (void)SignedFeed::isNewer(offer->version, QStringLiteral("1.2.3"));
    return 0;
}
