/*
 * Derives the editor's text sizes, line spacing and indents from bodySize and contentWidth, and
 * changes those two fields. Text sizes and leading scale with bodySize, while container indents
 * and right-hand insets are fixed points. Derived values are computed on each call, so a change
 * shows in the next one. Zooming and toggling the layout alter the fields only; savePreferences
 * must be called to store them.
 */
#include "Editor/Theme/EditorTheme.h"

#include "Support/UserDefaults.h"

#include <algorithm>
#include <array>

namespace wendroft {

namespace {

constexpr std::array<qreal, 6> kHeadingBaseSizes { 28, 24, 20, 18, 16, 16 };
constexpr qreal kDefaultBodySize = 16;
constexpr qreal kCodeBaseSize = 14;

qreal indentOf(const Container& container)
{
    switch (container.kind.type()) {
    case Container::Kind::Type::Callout:
        return 42;
    case Container::Kind::Type::Item:
        return 26;
    case Container::Kind::Type::Quote:
        return 16;
    }
    return 0;
}

} // namespace

EditorTheme& EditorTheme::current()
{
    static EditorTheme theme;
    return theme;
}

qreal EditorTheme::headingSize(int level) const
{
    // The clamp also keeps the array index valid. At body size 20, level 2 gives 1.25 x 24 = 30,
    // and level 0 counts as level 1 and gives 35.
    const int clamped = std::clamp(level, 1, 6);
    return bodySize / 16 * kHeadingBaseSizes[std::size_t(clamped - 1)];
}

qreal EditorTheme::leading(const Leaf& leaf) const
{
    if (leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>())
        return 0.36 * kCodeBaseSize * bodySize / 16;
    if (const auto* heading = leaf.as<Leaf::Heading>())
        return 0.32 * headingSize(heading->level);
    return 0.45 * bodySize;
}

qreal EditorTheme::containerIndent(const QList<Container>& chain)
{
    return containerLeftEdge(chain, chain.size());
}

qreal EditorTheme::containerLeftEdge(const QList<Container>& chain, qsizetype index)
{
    Q_ASSERT(index >= 0);
    qreal edge = 0;
    // The container at index is itself left out. For a callout, an item and a quote, the edges are
    // 0, 42 and 68, and an index of 3 gives the full indent, 84.
    for (qsizetype i = 0; i < std::min(index, chain.size()); ++i)
        edge += indentOf(chain[i]);
    return edge;
}

qreal EditorTheme::tailIndent(const BlockInfo& info) const
{
    qreal inset = 0;
    // A code line inside two callouts ends up at -14 - 14 - 16 = -44.
    for (const Container& container : info.chain()) {
        if (container.kind.isCallout())
            inset -= 14;
    }
    if (info.leaf().is<Leaf::Code>() || info.leaf().is<Leaf::Raw>())
        inset -= 16;
    return inset;
}

void EditorTheme::applyPreferences(const UserDefaults& defaults)
{
    // A missing value becomes 0, which lies below both minimums, so the range tests reject it as
    // well.
    const qreal size = defaults.stored(Settings::kBodySize).value_or(0);
    if (size >= kMinimumBodySize && size <= kMaximumBodySize)
        bodySize = size;
    const qreal width = defaults.stored(Settings::kContentWidth).value_or(0);
    if (width >= kMinimumContentWidth)
        contentWidth = width;
}

void EditorTheme::savePreferences(UserDefaults& defaults) const
{
    defaults.setValue(Settings::kBodySize, bodySize);
    defaults.setValue(Settings::kContentWidth, contentWidth);
}

void EditorTheme::zoom(Zoom step)
{
    switch (step) {
    case Zoom::In:
        bodySize = std::clamp(bodySize + 1, kMinimumBodySize, kMaximumBodySize);
        break;
    case Zoom::Out:
        bodySize = std::clamp(bodySize - 1, kMinimumBodySize, kMaximumBodySize);
        break;
    case Zoom::Reset:
        bodySize = kDefaultBodySize;
        break;
    }
}

void EditorTheme::toggleWideLayout()
{
    // A width set by hand is not remembered: 700 goes to 1040, and the next toggle gives 760.
    contentWidth = isWideLayout() ? kNarrowWidth : kWideWidth;
}

} // namespace wendroft
