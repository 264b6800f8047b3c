/*
 * Makes signed release feeds for the updater tests. The release is written as compact JSON, those
 * exact bytes are signed, and payload and signature go base64-coded into an outer JSON object. The
 * steps can also be called one by one, so a test can pair a payload with a signature that does not
 * belong to it.
 */
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <memory>

namespace wendroft::test {

// A release publisher's Ed25519 key pair, made fresh for each test, and the feeds it signs.
class FeedSigner
{
public:
    FeedSigner()
    {
        const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        // Stays null if a step of the key generation fails, and m_key then owns nothing.
        EVP_PKEY* key = nullptr;
        if (context && EVP_PKEY_keygen_init(context.get()) == 1)
            EVP_PKEY_keygen(context.get(), &key);
        m_key.reset(key);
    }

    // The raw 32-byte public key.
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        // Goes in as the size of the buffer and comes back as the number of bytes written.
        size_t length = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(
            m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }

    QByteArray sign(const QByteArray& message) const
    {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = size_t(signature.size());
        // No digest is named because Ed25519 does its own hashing. OpenSSL then takes the whole
        // message in one EVP_DigestSign call, not in pieces.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        return signature;
    }

    static QByteArray payload(const QString& version, const QUrl& download, const QByteArray& file)
    {
        // The digest and size describe the bytes passed in, so serving other bytes at the address
        // makes a mismatch.
        return QJsonDocument(
            QJsonObject {
                { QStringLiteral("version"), version },
                { QStringLiteral("url"), download.toString() },
                { QStringLiteral("sha256"),
                    QString::fromLatin1(
                        QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex()) },
                { QStringLiteral("size"), double(file.size()) },
            })
            .toJson(QJsonDocument::Compact);
    }

    static QByteArray feed(const QByteArray& payload, const QByteArray& signature)
    {
        // Base64 carries the signed bytes through the outer JSON unchanged; writing the inner
        // object out again could alter them and break the signature.
        return QJsonDocument(
            QJsonObject {
                { QStringLiteral("payload"), QString::fromLatin1(payload.toBase64()) },
                { QStringLiteral("signature"), QString::fromLatin1(signature.toBase64()) },
            })
            .toJson();
    }

    // The feed of a release, signed with this key.
    QByteArray signedFeed(
        const QString& version, const QUrl& download, const QByteArray& file) const
    {
        const QByteArray release = payload(version, download, file);
        return feed(release, sign(release));
    }

private:
    // A unique_ptr with a function pointer as deleter has no default constructor, so the deleter
    // is given here.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key { nullptr, &EVP_PKEY_free };
};

} // namespace wendroft::test
