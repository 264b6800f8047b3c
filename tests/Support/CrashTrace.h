#pragma once

namespace wendroft::test {

// On a crash, writes the crashing thread's stack to standard error, each frame resolved to its
// function and line by addr2line, then lets the crash end the process as before: a test that
// fails only on another machine (CI) then says where. A test still running shortly before its
// time limit (seconds) is ended the same way, with the main thread's stack.
void installCrashTrace(int timeLimitSeconds);

} // namespace wendroft::test
