#pragma once

class QKeyEvent;

namespace wendroft {

class TextView;

// The keys of the text view: the platform's standard movement, selection, editing and find
// keys, bound to the view's commands, and which keys are text to type.
namespace TextKeyBindings {

// Text to type rather than a command: format, private-use and astral characters are text;
// Ctrl chords are not, AltGr is.
bool isTypedText(const QKeyEvent& event);
// Keys the view takes before any shortcut of the window does.
bool isClaimedByView(const QKeyEvent& event);
// Runs the view's command bound to the key; false when none is.
bool perform(TextView& view, const QKeyEvent& event);

} // namespace TextKeyBindings

} // namespace wendroft
