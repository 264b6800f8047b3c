#pragma once

#include "BlockModel/Container.h"

namespace wendroft {

// What a turn-into command converts the selected blocks to.
struct BlockTarget
{
    enum class Kind { Heading, Callout, Paragraph, Bullet, Ordered, Task, Quote, Code };

    static constexpr BlockTarget heading(int level)
    {
        return { Kind::Heading, level, CalloutKind::Note };
    }
    static constexpr BlockTarget callout(CalloutKind kind) { return { Kind::Callout, 0, kind }; }
    static constexpr BlockTarget of(Kind kind) { return { kind, 0, CalloutKind::Note }; }

    Kind kind = Kind::Paragraph;
    int level = 0; // headings only
    CalloutKind calloutKind = CalloutKind::Note; // callouts only

    friend constexpr bool operator==(const BlockTarget&, const BlockTarget&) = default;
};

} // namespace wendroft
