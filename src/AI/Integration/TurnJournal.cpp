/*
 * Appends names in first-seen order, dropping exact, case-sensitive repeats.
 */
#include "AI/Integration/TurnJournal.h"

namespace wendroft {

void appendOnce(QStringList& names, const QString& name)
{
    if (!names.contains(name))
        names.append(name);
}

} // namespace wendroft
