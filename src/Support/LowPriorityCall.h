#pragma once

#include <QObject>

#include <functional>

namespace wendroft {

// Runs fn on the main thread once the events posted before it have been handled, paints and other
// low-priority events included, unless context is destroyed first. Any thread. A call posted at
// normal priority, as runOnMain and a zero-delay timer do, overtakes a paint already waiting.
void afterPendingEvents(const QObject* context, std::function<void()> fn);

} // namespace wendroft
