/*
 * Holds an imported block's source unchanged from construction, while the exporter's rendering and
 * its length are filled in later together.
 */
#include "Editor/Model/BlockOrigin.h"

namespace wendroft {

BlockOrigin::BlockOrigin(int index, QString source, QString gapBefore)
    : m_index(index),
      m_source(std::move(source)),
      m_gapBefore(std::move(gapBefore))
{ }

void BlockOrigin::setCanonical(const QString& canonical, int rangeLength) const
{
    // Both values are set in the one call, so a rendering is not stored without the length that
    // goes with it.
    m_canonical = canonical;
    m_canonicalRangeLength = rangeLength;
}

} // namespace wendroft
