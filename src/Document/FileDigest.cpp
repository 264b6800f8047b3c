#include "Document/FileDigest.h"

#include <openssl/evp.h>

namespace wendroft {

struct FileDigest::Context
{
    Context()
        : context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    }
    ~Context() { EVP_MD_CTX_free(context); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    EVP_MD_CTX* context;
};

FileDigest::FileDigest()
    : m_context(std::make_unique<Context>())
{ }

FileDigest::~FileDigest() = default;

void FileDigest::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(m_context->context, bytes.data(), std::size_t(bytes.size()));
}

QByteArray FileDigest::result()
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(
        m_context->context, reinterpret_cast<unsigned char*>(digest.data()), &length);
    digest.truncate(int(length));
    return digest;
}

QByteArray FileDigest::of(QByteArrayView bytes)
{
    FileDigest digest;
    digest.add(bytes);
    return digest.result();
}

} // namespace wendroft
