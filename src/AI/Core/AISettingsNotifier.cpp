/*
 * Creates the one shared notifier when it is first requested.
 */
#include "AI/Core/AISettingsNotifier.h"

namespace wendroft {

AISettingsNotifier& AISettingsNotifier::instance()
{
    static AISettingsNotifier notifier;
    return notifier;
}

} // namespace wendroft
