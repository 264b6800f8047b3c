#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace wendroft {

// One menu command on its way through the responders: the action's name ("toggleBold:"), the
// item's tag (a heading level, a tab number...) and the item's represented object, if any.
struct Command
{
    QByteArray action;
    int tag = 0;
    QVariant representedObject;
};

// What a responder says about a command before a menu shows it or a shortcut fires it.
struct CommandState
{
    bool enabled = true;
    bool checked = false;
};

// A link of the chain that menu commands walk: the focused widget and its ancestors, the window's
// controller, the application. The first responder that answers a command validates and performs
// it; one that does not know the command answers std::nullopt and false.
class CommandResponder
{
public:
    virtual ~CommandResponder() = default;
    virtual std::optional<CommandState> validateCommand(const Command& command) = 0;
    virtual bool performCommand(const Command& command) = 0;
};

} // namespace wendroft
