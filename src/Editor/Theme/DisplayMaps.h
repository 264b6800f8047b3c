#pragma once

#include "Platform/Text/Attributes.h"

#include <QFont>

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

namespace wendroft {

// What the display attributes of a run depend on beside the run's own entries: the look of its
// paragraph.
struct DisplayContext
{
    QFont font;
    AttributeValue color;
    AttributeValue diagram;
    std::optional<qreal> kern;
    int weight = 0;
    bool strikethrough = false;
    bool inlineStyled = false;
    bool collapsed = false;

    // The same look, with the very same diagram object.
    bool isSameAs(const DisplayContext& other) const;
};

// The maps the styler made for runs of one look, kept across paragraphs: a document's runs come in
// a few dozen looks shared by many paragraphs, so a whole restyle builds each look's maps once
// instead of once per paragraph. Runs are told apart by their own entries' address, which the
// kept maps hold on to so that no other map takes it meanwhile.
class DisplayMaps
{
public:
    struct Made
    {
        Attributes own;
        bool bare = false; // the run had no display attributes yet
        Attributes desired; // the display attributes alone
        // The own entries of the run's new map, for a run with a layer, made when a run first
        // needs them.
        std::optional<Attributes> look;
    };

    // Sets the context the following finds and adds are for.
    void enter(const DisplayContext& context);
    // What was made for runs sharing the own entries of attrs, in this context and variant.
    Made* find(const Attributes& attrs, int variant);
    // Keeps made for them; the reference lasts until the next add(), enter() or clear().
    Made& add(const Attributes& attrs, int variant, Made made);
    // Whether a paragraph style serves other paragraphs too, or only its own: a table cell's style
    // holds the cell, so no other paragraph ever shares it.
    enum class StyleUse { Shared, Single };
    // A run's look (own entries) with the paragraph style set to style, made once for each pair of
    // look and shared style object.
    Attributes styledLook(const Attributes& look, const AttributeValue& style, StyleUse use);
    void clear();

private:
    struct Key
    {
        const void* own = nullptr;
        qsizetype size = 0;
        bool layered = false;
        int context = 0;
        int variant = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const noexcept;
    };
    Key keyOf(const Attributes& attrs, int variant) const;
    struct StyledKey
    {
        const void* look = nullptr;
        const void* style = nullptr;
        friend bool operator==(const StyledKey&, const StyledKey&) = default;
    };
    struct StyledKeyHash
    {
        std::size_t operator()(const StyledKey& key) const noexcept;
    };
    struct Styled
    {
        Attributes look; // held, so that no other look takes its address
        Attributes styled;
    };

    std::vector<DisplayContext> m_contexts;
    int m_context = -1;
    std::unordered_map<Key, Made, KeyHash> m_made;
    std::unordered_map<StyledKey, Styled, StyledKeyHash> m_styled;
};

} // namespace wendroft
