#pragma once

#include "BlockModel/Container.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wendroft {

class MarkdownTextView;

// One command of the slash menu: what the menu row shows, the words it is found by, and what it
// does to the text view.
struct SlashItem
{
    // What the row's icon tile shows: a symbol, a short bold text ("H1") or a callout kind's own
    // symbol in its colours.
    struct Icon
    {
        enum class Kind { Symbol, Text, Callout };
        Kind kind = Kind::Symbol;
        QString value; // the symbol's name or the text
        CalloutKind callout = CalloutKind::Note;
    };

    QString id; // stable
    QString title; // localized
    QString english; // matched only
    QStringList keywords; // lower case, compared as stored
    Icon icon;
    QString hint; // Markdown syntax shown at the row's right end; may be empty
    std::function<void(MarkdownTextView&)> perform;

    // 0 for a strong match, 1 for a weak one, none when the item does not match. The query is
    // compared in lower case without the spaces and tabs around it (line breaks stay).
    std::optional<int> score(const QString& query) const;
};

} // namespace wendroft
