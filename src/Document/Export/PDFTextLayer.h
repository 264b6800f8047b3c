#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace wendroft::PDFTextLayer {

// Qt's PDF writer maps each glyph back to the lowest character that the font draws with it, so
// an ideograph the font shares with a Kangxi or CJK radical (文 and ⽂) is copied and searched as
// the radical. Points every such mapping at the ideograph instead, rewriting only the four hex
// digits in place, so the file's offsets stay valid. Returns how many mappings changed.
int repairUnicodeMaps(QByteArray& pdf);

// The same for a PDF file on disk, when anything needs it; the error is the system's reason.
std::expected<void, QString> repairFile(const QString& path);

} // namespace wendroft::PDFTextLayer
