#include "Document/FileDigest.h"

// The plain SHA-256 calls run the same code as OpenSSL's digest interface, which would first set
// up its providers and their tables of every algorithm's names: a couple of megabytes of the
// library made resident for this one hash. OpenSSL 3 deprecates them but keeps them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace wendroft {

struct FileDigest::Context
{
    Context() { SHA256_Init(&context); }

    SHA256_CTX context;
};

FileDigest::FileDigest()
    : m_context(std::make_unique<Context>())
{ }

FileDigest::~FileDigest() = default;

void FileDigest::add(QByteArrayView bytes)
{
    SHA256_Update(&m_context->context, bytes.data(), std::size_t(bytes.size()));
}

QByteArray FileDigest::result()
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256_Final(reinterpret_cast<unsigned char*>(digest.data()), &m_context->context);
    return digest;
}

QByteArray FileDigest::of(QByteArrayView bytes)
{
    FileDigest digest;
    digest.add(bytes);
    return digest.result();
}

} // namespace wendroft
