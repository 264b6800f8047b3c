#include "Support/Accessibility.h"

namespace wendroft {

bool Accessibility::reduceMotion(const UserDefaults& defaults)
{
    return defaults.boolean(kReduceMotionKey).value_or(false);
}

bool Accessibility::increaseContrast(const UserDefaults& defaults)
{
    return defaults.boolean(kIncreaseContrastKey).value_or(false);
}

} // namespace wendroft
