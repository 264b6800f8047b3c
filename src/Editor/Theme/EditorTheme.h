#pragma once

#include "BlockModel/BlockInfo.h"

#include <QLatin1String>
#include <QList>
#include <QtGlobal>

namespace wendroft {

class UserDefaults;

// The two user-adjustable measures of the editor, and the sizes and indents derived from them
// that styling and drawing share. One process-wide value, current(), written on the main thread
// only.
struct EditorTheme
{
    qreal bodySize = 16; // points; every text size of the editor scales with it
    qreal contentWidth = 760; // preferred width of the text column, points

    static constexpr qreal kMinimumBodySize = 12;
    static constexpr qreal kMaximumBodySize = 28;
    static constexpr qreal kMinimumContentWidth = 480;
    static constexpr qreal kNarrowWidth = 760;
    static constexpr qreal kWideWidth = 1040;

    static EditorTheme& current();

    // bodySize / 16 x the level's base size (28, 24, 20, 18, 16, 16); levels clamp into 1-6.
    qreal headingSize(int level) const;
    // The extra space between a leaf's lines: 0.32 x the heading size for a heading, 0.36 x the
    // code size (14 at body size 16) for code and raw lines, 0.45 x the body size otherwise.
    qreal leading(const Leaf& leaf) const;
    // Sum of the indents of the chain's containers: callout 42, list item 26, quote 16.
    static qreal containerIndent(const QList<Container>& chain);
    // The left edge of the container at index: the indents of the containers enclosing it.
    static qreal containerLeftEdge(const QList<Container>& chain, qsizetype index);
    // The right-hand inset (0 or less): -14 per callout, -16 more for a code or raw line.
    qreal tailIndent(const BlockInfo& info) const;

    // Takes each stored value that lies in its accepted range (body size 12-28, content width at
    // least 480); a missing or out-of-range value leaves its field as it is.
    void applyPreferences(const UserDefaults& defaults);
    // Stores both fields under their keys.
    void savePreferences(UserDefaults& defaults) const;

    enum class Zoom { In, Out, Reset };
    void zoom(Zoom step); // +1 / -1 clamped to 12-28, or back to 16
    void toggleWideLayout(); // above 800 becomes 760, otherwise 1040
    bool isWideLayout() const { return contentWidth > 800; }

    friend bool operator==(const EditorTheme&, const EditorTheme&) = default;
};

} // namespace wendroft
