/*
 * Gives marks equality and a hash by value, so two marks built separately from equal fields count
 * as the same. QSizeF compares approximately, so hashing the size could give equal marks different
 * hashes.
 */
#include "Editor/Theme/DiagramMark.h"

#include <QHashFunctions>

namespace wendroft {

bool DiagramMark::isEqual(const AttributeObject& other) const
{
    // An attribute object of another type gives null here and so compares unequal.
    const auto* mark = dynamic_cast<const DiagramMark*>(&other);
    return mark && mark->m_fields == m_fields;
}

std::size_t DiagramMark::hash() const
{
    QtPrivate::QHashCombine combine;
    std::size_t seed = 0;
    seed = combine(seed, m_fields.group);
    seed = combine(seed, m_fields.collapsed);
    seed = combine(seed, m_fields.shown.has_value());
    if (m_fields.shown)
        seed = combine(seed, qHash(*m_fields.shown));
    seed = combine(seed, m_fields.desired.has_value());
    if (m_fields.desired)
        seed = combine(seed, qHash(*m_fields.desired));
    seed = combine(seed, m_fields.error.has_value());
    if (m_fields.error)
        seed = combine(seed, *m_fields.error);
    // Adding 0 turns -0 into +0.
    return combine(seed, m_fields.previewHeight + 0.0);
}

} // namespace wendroft
