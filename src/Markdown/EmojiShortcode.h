#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace wendroft {

// The ":name:" shortcodes and their emoji, from the resource emoji.json, and the way back.
namespace EmojiShortcode {

// Shortcode names without colons to emoji text; read once, from any thread. Empty when the
// resource is missing or unreadable: shortcodes then stay text.
const QHash<QString, QString>& table();
// A table from one JSON object of strings; a lone scalar that is an emoji only when asked for
// gets U+FE0F so that it shows as one. Empty for anything else.
QHash<QString, QString> parseTable(const QByteArray& json);
// The shortcodes that write a run of emoji carrying "md.emoji" = name back, or nullopt when the
// run is not that emoji repeated.
std::optional<QString> markdown(const QString& text, const QString& name);

} // namespace EmojiShortcode

} // namespace wendroft
