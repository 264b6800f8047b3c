/*
 * Turns a selector back into its command through a hash built from the selector table.
 */
#include "Support/CommandName.h"

#include <QHash>

namespace wendroft::CommandNames {

std::optional<CommandName> named(QByteArrayView selector)
{
    // Built once, on the first call. Keys match exactly: "undo:" is found, "undo" is not.
    static const QHash<QByteArray, CommandName> names = [] {
        QHash<QByteArray, CommandName> table;
        for (const CommandSelector& row : kCommandSelectors)
            table.insert(QByteArray(row.selector.data(), qsizetype(row.selector.size())), row.name);
        return table;
    }();
    const auto found = names.constFind(selector.toByteArray());
    if (found == names.cend())
        return std::nullopt;
    return *found;
}

} // namespace wendroft::CommandNames
