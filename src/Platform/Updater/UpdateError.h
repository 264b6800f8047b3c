#pragma once

#include <QString>

namespace wendroft {

// Why a check for updates or a download came to nothing.
struct UpdateError
{
    enum class Kind {
        Unreachable, // detail: the network layer's description
        MalformedFeed, // the feed is not a signed update description
        BadSignature, // the description is not signed with the configured key
        DownloadFailed, // detail: the network or file system's description
        DigestMismatch, // the downloaded bytes are not the ones the feed signed
    };
    Kind kind = Kind::Unreachable;
    QString detail;

    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

QString toString(UpdateError::Kind kind);

} // namespace wendroft
