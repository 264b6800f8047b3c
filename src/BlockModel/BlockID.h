#pragma once

namespace wendroft {

// Ids of code blocks, raw blocks, tables and containers. One counter for the whole process, safe
// from any thread; ids never repeat and are never written to files.
namespace BlockID {

int next(); // the first id of a process is 1

} // namespace BlockID

} // namespace wendroft
