#include "Document/FileAttributes.h"

#include "Support/NativePath.h"

#include <cerrno>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace wendroft {

namespace {

// Carried by the ACL itself, which is copied through the ACL library.
bool isAclAttribute(const QByteArray& name)
{
    return name.startsWith("system.posix_acl_");
}

// Error numbers by which the system refuses an attribute of its own namespaces (security, trusted,
// system) to a process without the privilege; user attributes are the user's and must come along.
bool isRefusedSystemAttribute(const QByteArray& name, int error)
{
    return !name.startsWith("user.")
        && (error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP);
}

std::expected<QList<QByteArray>, int> attributeNames(const QByteArray& path)
{
    for (;;) {
        const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
        if (size < 0)
            return std::unexpected(errno);
        QByteArray list(size, Qt::Uninitialized);
        const ssize_t listed = ::listxattr(path.constData(), list.data(), size_t(list.size()));
        if (listed < 0 && errno == ERANGE)
            continue; // attributes were added meanwhile
        if (listed < 0)
            return std::unexpected(errno);
        list.truncate(listed);
        QList<QByteArray> names = list.split('\0');
        names.removeAll(QByteArray());
        return names;
    }
}

std::expected<QByteArray, int> attributeValue(const QByteArray& path, const QByteArray& name)
{
    for (;;) {
        const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return std::unexpected(errno);
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read
            = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (read < 0 && errno == ERANGE)
            continue;
        if (read < 0)
            return std::unexpected(errno);
        value.truncate(read);
        return value;
    }
}

// Whether the error says that the file system keeps no extended attributes or ACLs at all.
bool isUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

std::expected<FileAttributes, SystemError> FileAttributes::of(const QString& path)
{
    const QByteArray native = NativePath::encode(path);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) != 0)
        return std::unexpected(SystemError { errno, path });
    FileAttributes attributes;
    attributes.m_owner = st.st_uid;
    attributes.m_group = st.st_gid;
    attributes.m_mode = st.st_mode & 07777;
    attributes.m_links = st.st_nlink;

    auto names = attributeNames(native);
    if (!names && !isUnsupported(names.error()))
        return std::unexpected(SystemError { names.error(), path });
    for (const QByteArray& name : names.value_or(QList<QByteArray> {})) {
        if (isAclAttribute(name))
            continue;
        auto value = attributeValue(native, name);
        if (!value && value.error() == ENODATA)
            continue; // removed meanwhile
        if (!value && isRefusedSystemAttribute(name, value.error()))
            continue;
        if (!value)
            return std::unexpected(SystemError { value.error(), path });
        attributes.m_attributes.append({ name, *value });
    }

    if (acl_t acl = ::acl_get_file(native.constData(), ACL_TYPE_ACCESS)) {
        // Zero: the ACL holds nothing the mode bits do not already say.
        if (::acl_equiv_mode(acl, nullptr) != 0)
            attributes.m_acl = std::shared_ptr<void>(acl, ::acl_free);
        else
            ::acl_free(acl);
    } else if (!isUnsupported(errno)) {
        return std::unexpected(SystemError { errno, path });
    }
    return attributes;
}

std::expected<void, SystemError> FileAttributes::applyTo(int fd, const QString& path) const
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return std::unexpected(SystemError { errno, path });
    // Owner and group first: a change of owner clears set-id bits that the mode then puts back.
    // Only a privileged process may give a file away; others may still keep a group they are in.
    if ((st.st_uid != m_owner || st.st_gid != m_group) && ::fchown(fd, m_owner, m_group) != 0) {
        if (errno != EPERM)
            return std::unexpected(SystemError { errno, path });
        if (st.st_gid != m_group && ::fchown(fd, uid_t(-1), m_group) != 0 && errno != EPERM)
            return std::unexpected(SystemError { errno, path });
    }
    if (::fchmod(fd, m_mode) != 0)
        return std::unexpected(SystemError { errno, path });
    for (const auto& [name, value] : m_attributes) {
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0
            && !isRefusedSystemAttribute(name, errno))
            return std::unexpected(SystemError { errno, path });
    }
    // After the mode, which would otherwise rewrite the ACL's mask.
    if (m_acl && ::acl_set_fd(fd, static_cast<acl_t>(m_acl.get())) != 0)
        return std::unexpected(SystemError { errno, path });
    return {};
}

} // namespace wendroft
