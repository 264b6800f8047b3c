#pragma once

#include "Support/CommandName.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace wendroft {

// One menu command on its way through the responders: the action's name ("toggleBold:"), the
// item's tag (a heading level, a tab number...) and the item's represented object, if any.
struct Command
{
    Command() = default;
    Command(QByteArray action, int tag = 0, QVariant representedObject = {})
        : action(std::move(action))
        , tag(tag)
        , representedObject(std::move(representedObject))
    { }
    Command(CommandName name, int tag = 0, QVariant representedObject = {})
        : Command(CommandNames::action(name), tag, std::move(representedObject))
    { }

    bool is(CommandName which) const
    {
        return action == QByteArrayView(CommandNames::selector(which));
    }
    std::optional<CommandName> name() const { return CommandNames::named(action); }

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
