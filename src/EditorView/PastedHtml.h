#pragma once

#include <QString>

namespace wendroft {

// HTML that other programs put on the clipboard, read as Markdown for the importer. Only the
// markup is read: scripts never run, and nothing it refers to is loaded (pictures, frames and
// style sheets are left out).
namespace PastedHtml {

QString markdown(const QString& html);

} // namespace PastedHtml

} // namespace wendroft
