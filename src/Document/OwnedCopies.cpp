/*
 * Maps each path to one digest behind a single mutex; lookups go the other way, from digest to
 * path.
 */
#include "Document/OwnedCopies.h"

#include <QHash>

#include <mutex>

namespace wendroft::OwnedCopies {

namespace {

struct Registry
{
    std::mutex lock;
    QHash<QString, QByteArray> digests; // by path; guarded by lock
};

Registry& registry()
{
    static Registry copies;
    return copies;
}

} // namespace

void add(const QByteArray& digest, const QString& path)
{
    const std::lock_guard guard(registry().lock);
    // Adding a path again replaces its earlier digest.
    registry().digests.insert(path, digest);
}

void remove(const QString& path)
{
    const std::lock_guard guard(registry().lock);
    registry().digests.remove(path);
}

std::optional<QString> find(const QByteArray& digest)
{
    const std::lock_guard guard(registry().lock);
    // The hash is keyed by path, so this scans linearly; among paths with equal digests, whichever
    // iteration meets first wins.
    for (auto it = registry().digests.cbegin(); it != registry().digests.cend(); ++it) {
        if (it.value() == digest)
            return it.key();
    }
    return std::nullopt;
}

} // namespace wendroft::OwnedCopies
