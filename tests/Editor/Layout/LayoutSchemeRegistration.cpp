#include "Platform/Web/DrawioSchemeHandler.h"

namespace {

// The program's scheme must be known to the web engine before the application object exists.
[[maybe_unused]] const bool kSchemeRegistered = [] {
    wendroft::DrawioSchemeHandler::registerScheme();
    return true;
}();

} // namespace
