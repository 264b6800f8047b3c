/*
 * Maps update error kinds to their enumerator names; without a default case compilers can warn
 * about an unhandled kind, and a value that matches no case yields a null string.
 */
#include "Platform/Updater/UpdateError.h"

namespace wendroft {

QString toString(UpdateError::Kind kind)
{
    switch (kind) {
    case UpdateError::Kind::Unreachable:
        return QStringLiteral("Unreachable");
    case UpdateError::Kind::MalformedFeed:
        return QStringLiteral("MalformedFeed");
    case UpdateError::Kind::BadSignature:
        return QStringLiteral("BadSignature");
    case UpdateError::Kind::DownloadFailed:
        return QStringLiteral("DownloadFailed");
    case UpdateError::Kind::DigestMismatch:
        return QStringLiteral("DigestMismatch");
    }
    return {};
}

} // namespace wendroft
