#pragma once

#include "Document/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <memory>
#include <utility>

#include <sys/types.h>

namespace wendroft {

// What a file is besides its bytes: owner, group, permissions, extended attributes and access
// ACL, read from an existing file so that the file replacing it can be given the same.
class FileAttributes
{
public:
    [[nodiscard]] static std::expected<FileAttributes, SystemError> of(const QString& path);

    mode_t mode() const { return m_mode; }
    // The names the file has; a file with more than one cannot be replaced without splitting them.
    nlink_t linkCount() const { return m_links; }

    // Gives the open file the same attributes before its bytes are written: owner and group as
    // far as this process may set them, then the permissions, the extended attributes and the
    // ACL. Attributes of the system's own namespaces that this process may not set are left out.
    [[nodiscard]] std::expected<void, SystemError> applyTo(int fd, const QString& path) const;

private:
    using Attribute = std::pair<QByteArray, QByteArray>; // name, value

    uid_t m_owner = 0;
    gid_t m_group = 0;
    mode_t m_mode = 0;
    nlink_t m_links = 1;
    QList<Attribute> m_attributes;
    std::shared_ptr<void> m_acl; // an extended access ACL; none when the mode bits say it all
};

} // namespace wendroft
