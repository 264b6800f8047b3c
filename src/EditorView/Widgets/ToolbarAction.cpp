/*
 * Maps each toolbar action to its tooltip, its symbol and the inline style it stands for. Each
 * mapping is a switch that names all the actions and has no default, so a compiler that warns
 * about unhandled enumerators points to the places a new action must be added. The returns after
 * the switches only serve values outside the enum.
 */
#include "EditorView/Widgets/ToolbarAction.h"

#include "Support/Localization.h"

#include <QKeySequence>

namespace wendroft {

namespace {

QString withShortcut(const char* key, const char* shortcut)
{
    // ToolbarButton splits the tooltip at these two spaces, so a label must not contain two in a
    // row. The key is parsed in the portable form, which is the same in every language, and shown
    // in the platform's own: "Ctrl+B" appears as Command-B on macOS.
    return L(QString::fromLatin1(key)) + QStringLiteral("  ")
        + QKeySequence(QString::fromLatin1(shortcut), QKeySequence::PortableText)
              .toString(QKeySequence::NativeText);
}

} // namespace

QString tooltip(ToolbarAction action)
{
    switch (action) {
    case ToolbarAction::Bold:
        return withShortcut("menu.format.bold", "Ctrl+B");
    case ToolbarAction::Italic:
        return withShortcut("menu.format.italic", "Ctrl+I");
    case ToolbarAction::Underline:
        return withShortcut("menu.format.underline", "Ctrl+U");
    case ToolbarAction::Strike:
        return withShortcut("menu.format.strike", "Ctrl+Shift+X");
    case ToolbarAction::Code:
        return withShortcut("menu.format.code", "Ctrl+E");
    case ToolbarAction::Highlight:
        return withShortcut("menu.format.highlight", "Ctrl+Shift+H");
    case ToolbarAction::Link:
        return withShortcut("menu.format.link", "Ctrl+K");
    case ToolbarAction::Assistant:
        return L(QStringLiteral("toolbar.ai"));
    }
    return {};
}

QString symbolName(ToolbarAction action)
{
    switch (action) {
    case ToolbarAction::Bold:
        return QStringLiteral("bold");
    case ToolbarAction::Italic:
        return QStringLiteral("italic");
    case ToolbarAction::Underline:
        return QStringLiteral("underline");
    case ToolbarAction::Strike:
        return QStringLiteral("strikethrough");
    case ToolbarAction::Code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ToolbarAction::Highlight:
        return QStringLiteral("highlighter");
    case ToolbarAction::Link:
        return QStringLiteral("link");
    case ToolbarAction::Assistant:
        return QStringLiteral("sparkles");
    }
    return {};
}

std::optional<InlineStyleFlag> styleFlag(ToolbarAction action)
{
    switch (action) {
    case ToolbarAction::Bold:
        return InlineStyleFlag::Bold;
    case ToolbarAction::Italic:
        return InlineStyleFlag::Italic;
    case ToolbarAction::Underline:
        return InlineStyleFlag::Underline;
    case ToolbarAction::Strike:
        return InlineStyleFlag::Strikethrough;
    case ToolbarAction::Code:
        return InlineStyleFlag::Code;
    case ToolbarAction::Highlight:
        return InlineStyleFlag::Highlight;
    // Named here to keep the switch complete. Callers must expect an empty result for these two.
    case ToolbarAction::Link:
    case ToolbarAction::Assistant:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace wendroft
