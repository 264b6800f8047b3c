#pragma once

#include <QFont>
#include <QList>
#include <QStringView>

namespace wendroft {

// Lays text out once in each of fonts, on the calling thread, and throws the layout away. Qt keeps
// a family's list of fallback families (fontconfig's sort of every installed font) for the whole
// process, while font engines belong to the thread that made them: done on a loading thread, the
// main thread's first layout of the same text is left only its own engines to make. Any thread.
void warmUpFonts(QStringView text, const QList<QFont>& fonts);

} // namespace wendroft
