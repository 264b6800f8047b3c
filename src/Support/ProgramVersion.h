#pragma once

#include <QString>

namespace wendroft::ProgramVersion {

// The release this program belongs to, such as "0.1".
QString release();
// Which build of it: a packager's build number or the commit it was built from; empty when
// neither was known at build time.
QString build();

} // namespace wendroft::ProgramVersion
