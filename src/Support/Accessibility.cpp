/*
 * Answers whether an accessibility setting is on by asking the stored defaults first, then the
 * desktop.
 */
#include "Support/Accessibility.h"

#include "Support/DesktopSettings.h"

namespace wendroft {

bool Accessibility::reduceMotion(const UserDefaults& defaults)
{
    // Tests whether a value is stored, not what it is: a stored false overrules a desktop that
    // says true.
    if (const std::optional<bool> own = defaults.stored(Settings::kReduceMotion))
        return *own;
    return DesktopSettings::shared().reduceMotion().value_or(false);
}

bool Accessibility::increaseContrast(const UserDefaults& defaults)
{
    if (const std::optional<bool> own = defaults.stored(Settings::kIncreaseContrast))
        return *own;
    return DesktopSettings::shared().increaseContrast().value_or(false);
}

} // namespace wendroft
