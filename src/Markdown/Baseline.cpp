#include "Markdown/Baseline.h"

#include <QCryptographicHash>

#include <algorithm>

namespace wendroft {

namespace {

// A cryptographic digest: a false match would write an edited block back as its old source, so
// no two renderings may pass as equal, however they were made.
Baseline::Digest digestOf(QStringView text)
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    hash.addData(QByteArrayView(
        reinterpret_cast<const char*>(text.data()), text.size() * qsizetype(sizeof(QChar))));
    const QByteArrayView result = hash.resultView();
    Baseline::Digest digest {};
    std::copy_n(result.begin(), digest.size(), digest.begin());
    return digest;
}

// Byte for byte: code units, never canonical equivalence.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

} // namespace

Baseline::Rendering::Rendering(const QString& rendering, const QString& source)
    : m_length(rendering.size())
{
    if (!rendering.isEmpty() && sameText(rendering, source))
        m_source = source;
    else
        m_digest = digestOf(rendering);
}

bool Baseline::Rendering::matches(const QString& text) const
{
    if (text.size() != m_length)
        return false;
    if (!m_source.isNull())
        return sameText(text, m_source);
    return digestOf(text) == m_digest;
}

const Baseline::Block* Baseline::find(const BlockOrigin* origin) const
{
    const auto entry = m_entries.find(origin);
    return entry == m_entries.end() ? nullptr : &entry->second.block;
}

void Baseline::insert(std::shared_ptr<const BlockOrigin> origin, Block block)
{
    const BlockOrigin* key = origin.get();
    m_entries.try_emplace(key, Entry { std::move(origin), std::move(block) });
}

} // namespace wendroft
