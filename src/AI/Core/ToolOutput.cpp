/*
 * Cuts a tool's output at kMaxLength user-perceived characters; the note is added on top, so a cut
 * text exceeds the cap.
 */
#include "AI/Core/ToolOutput.h"

#include "AI/Core/UnicodeText.h"

namespace wendroft::ToolOutput {

using namespace Qt::StringLiterals;

QString clamp(const QString& text, const QString& hint)
{
    const QString note = u"\n…[output truncated at "_s + QString::number(kMaxLength)
        + u" characters. "_s + hint + u"]"_s;
    return UnicodeText::truncated(text, kMaxLength, note);
}

} // namespace wendroft::ToolOutput
