#pragma once

#include "Support/UserDefaults.h"

#include <QLatin1String>

namespace wendroft {

// Reduce Motion and Increase Contrast: as the desktop says (DesktopSettings), unless the program's
// own setting of the same name is stored, which then wins; off when neither says anything.
class Accessibility
{
public:
    static bool reduceMotion(const UserDefaults& defaults = UserDefaults::standard());
    static bool increaseContrast(const UserDefaults& defaults = UserDefaults::standard());
};

} // namespace wendroft
