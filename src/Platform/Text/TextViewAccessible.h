#pragma once

namespace wendroft {

// Registers, once per process, the accessibility interface that exposes a text view's text,
// caret and selection to assistive technology.
void installTextViewAccessibility();

} // namespace wendroft
