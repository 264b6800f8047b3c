#pragma once

#include "BlockModel/Container.h"
#include "BlockModel/SyntaxToken.h"
#include "Platform/Text/DynamicColor.h"

class QPalette;

namespace wendroft::Palette {

// The program's named colours: light and dark pairs resolved when drawn (DynamicColor). Each is
// made once, on first use, and may be used from any thread.
const DynamicColorPtr& canvas();
const DynamicColorPtr& sidebar();
const DynamicColorPtr& chrome();
const DynamicColorPtr& textPrimary();
const DynamicColorPtr& textSecondary();
const DynamicColorPtr& textTertiary();
const DynamicColorPtr& textPlaceholder();
const DynamicColorPtr& brand();
const DynamicColorPtr& selection();
const DynamicColorPtr& divider();
const DynamicColorPtr& codeInlineText();
const DynamicColorPtr& codeInlineBackground();
const DynamicColorPtr& kbdBackground();
const DynamicColorPtr& kbdBorder();
const DynamicColorPtr& codeBlockBackground();
const DynamicColorPtr& codeBlockBorder();
const DynamicColorPtr& quoteBar();
const DynamicColorPtr& highlightBackground();
const DynamicColorPtr& tableHeaderBackground();
const DynamicColorPtr& checkboxBorder();

struct CalloutColors
{
    DynamicColorPtr background; // the box: pale in light, deep in dark
    DynamicColorPtr accent; // icon and title
};
// Two new colour objects on every call (equal values, never blended for contrast).
CalloutColors callout(CalloutKind kind);
// The symbol a callout kind shows in its colours (the box's title, the slash menu's tile).
QString calloutSymbol(CalloutKind kind);

// The colour of a code token class; literals share the number colour. Never blended for contrast.
const DynamicColorPtr& syntax(TokenKind kind);

// Whether a widget palette is a dark appearance: its window colour is dark.
bool isDarkAppearance(const QPalette& palette);

} // namespace wendroft::Palette
