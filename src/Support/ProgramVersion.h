#pragma once

#include <QString>

namespace wendroft::ProgramVersion {

// The release this program belongs to, such as "0.1".
QString release();
// Which build of it: a packager's build number or the commit it was built from; empty when
// neither was known at build time.
QString build();
// The release with its build in brackets, as the About box shows it: "0.1 (bae7da4b5b)"; the
// release alone when the build is not known.
QString withBuild();

} // namespace wendroft::ProgramVersion
