#pragma once

#include "Support/UserDefaults.h"

#include <QLatin1String>

namespace wendroft {

// Reduce Motion and Increase Contrast. Linux desktops share no switch for these, so they are the
// program's own settings; both are off until the user turns them on.
class Accessibility
{
public:
    static constexpr QLatin1String kReduceMotionKey { "accessibility.reduceMotion" };
    static constexpr QLatin1String kIncreaseContrastKey { "accessibility.increaseContrast" };

    static bool reduceMotion(const UserDefaults& defaults = UserDefaults::standard());
    static bool increaseContrast(const UserDefaults& defaults = UserDefaults::standard());
};

} // namespace wendroft
