/*
 * Makes Qt shape the sample in each font by creating lines until none is left; empty text does
 * nothing.
 */
#include "Platform/Text/FontWarmUp.h"

#include <QTextLayout>

namespace wendroft {

void warmUpFonts(QStringView text, const QList<QFont>& fonts)
{
    if (text.isEmpty())
        return;
    const QString sample = text.toString();
    for (const QFont& font : fonts) {
        QTextLayout layout(sample, font);
        layout.beginLayout();
        while (layout.createLine().isValid()) { }
        layout.endLayout();
    }
}

} // namespace wendroft
