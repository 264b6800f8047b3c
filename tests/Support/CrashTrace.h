#pragma once

namespace wendroft::test {

// On a crash, writes the crashing thread's stack to standard error, each frame resolved to its
// function and line by addr2line, then lets the crash end the process as before: a test that
// fails only on another machine (CI) then says where.
void installCrashTrace();

} // namespace wendroft::test
