#pragma once

#include <QString>

namespace wendroft {

// Texts that came from the model, made safe to show in a question to the user: control and
// bidirectional formatting characters written out as escapes (so that nothing can reorder or
// hide what is shown), and a long text cut in the middle.
namespace ConfirmationText {

inline constexpr int kMaxCharacters = 240; // user-perceived characters

QString shown(const QString& text);

} // namespace ConfirmationText
} // namespace wendroft
