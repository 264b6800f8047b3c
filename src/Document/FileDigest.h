#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace wendroft {

// The SHA-256 digest of a file's bytes, as QCryptographicHash gives it, through OpenSSL, which
// uses the processor's SHA instructions: several times faster on a document of tens of megabytes,
// hashed at every save. Fed in pieces or given the bytes whole.
class FileDigest
{
public:
    FileDigest();
    ~FileDigest();
    FileDigest(const FileDigest&) = delete;
    FileDigest& operator=(const FileDigest&) = delete;

    void add(QByteArrayView bytes);
    // The 32 bytes of the digest; the digest takes no more bytes after it.
    QByteArray result();

    static QByteArray of(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace wendroft
