/*
 * Keeps finished attribute maps so that runs of the same look can share them. A caller first calls
 * enter with the paragraph's context, then find, and add if nothing was found. The context's index
 * becomes part of the key. Styled looks live in a second map that does not depend on the context.
 */
#include "Editor/Theme/DisplayMaps.h"

#include "Platform/Text/TextAttributes.h"

#include <QHashFunctions>

namespace wendroft {

namespace {

// Past these the maps are dropped and made anew: a document of many looks still keeps its
// memory bounded.
constexpr std::size_t kContexts = 64;
constexpr std::size_t kMade = 4096;

} // namespace

bool DisplayContext::isSameAs(const DisplayContext& other) const
{
    return weight == other.weight && strikethrough == other.strikethrough
        && inlineStyled == other.inlineStyled && collapsed == other.collapsed && kern == other.kern
        && diagram.isIdenticalTo(other.diagram) && color.isIdenticalTo(other.color)
        && font == other.font;
}

std::size_t DisplayMaps::KeyHash::operator()(const Key& key) const noexcept
{
    return qHashMulti(0, key.own, key.size, key.layered, key.context, key.variant);
}

void DisplayMaps::enter(const DisplayContext& context)
{
    if (m_context >= 0 && m_contexts[m_context].isSameAs(context))
        return;
    for (std::size_t i = 0; i < m_contexts.size(); ++i) {
        if (m_contexts[i].isSameAs(context)) {
            m_context = int(i);
            return;
        }
    }
    // Keys in m_made hold context indexes, so the contexts cannot be dropped alone: index 0 would
    // be given out again and match maps made for another look.
    if (m_contexts.size() == kContexts)
        clear();
    m_context = int(m_contexts.size());
    m_contexts.push_back(context);
}

DisplayMaps::Key DisplayMaps::keyOf(const Attributes& attrs, int variant) const
{
    return { attrs.ownIdentity(), attrs.size(), attrs.hasLayer(), m_context, variant };
}

DisplayMaps::Made* DisplayMaps::find(const Attributes& attrs, int variant)
{
    const auto found = m_made.find(keyOf(attrs, variant));
    return found == m_made.end() ? nullptr : &found->second;
}

DisplayMaps::Made& DisplayMaps::add(const Attributes& attrs, int variant, Made made)
{
    // Dropping everything at the limit also ends the life of pointers that find() returned
    // earlier.
    if (m_made.size() == kMade)
        m_made.clear();
    return m_made.insert_or_assign(keyOf(attrs, variant), std::move(made)).first->second;
}

std::size_t DisplayMaps::StyledKeyHash::operator()(const StyledKey& key) const noexcept
{
    return qHashMulti(0, key.look, key.style);
}

Attributes DisplayMaps::styledLook(
    const Attributes& look, const AttributeValue& style, StyleUse use)
{
    // A style for a single paragraph, or one that is not an object, has no address worth keying
    // on. Its look is built and returned without being kept.
    const bool kept = use == StyleUse::Shared && style.isObject();
    const StyledKey key { look.ownIdentity(), kept ? style.toObject().get() : nullptr };
    if (key.style) {
        if (const auto found = m_styled.find(key); found != m_styled.end())
            return found->second.styled;
    }
    Attributes styled = look;
    styled.insert(kParagraphStyleAttribute, style);
    styled.squeeze();
    if (key.style) {
        if (m_styled.size() == kMade)
            m_styled.clear();
        // The key holds bare addresses. The entry holds the look, and the styled map holds the
        // style, so neither address can pass to another object while the entry exists.
        m_styled.emplace(key, Styled { look, styled });
    }
    return styled;
}

void DisplayMaps::clear()
{
    m_contexts.clear();
    // With -1, enter() skips its shortcut and does not index the emptied list. It must run again
    // before the next find() or add().
    m_context = -1;
    m_made.clear();
    m_styled.clear();
}

} // namespace wendroft
