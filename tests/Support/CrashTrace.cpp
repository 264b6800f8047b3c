#include "Support/CrashTrace.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wendroft::test {
namespace {

void say(const char* text)
{
    [[maybe_unused]] const auto written = write(STDERR_FILENO, text, strlen(text));
}

struct Frame
{
    const char* module = nullptr;
    char offset[24] {};
};

// Resolves every frame of one module in one addr2line run (it reads the module's debug
// information once); fork, exec and wait are safe in a signal handler.
void resolve(const Frame* frames, int count, const char* module)
{
    std::array<const char*, 72> arguments {};
    int used = 0;
    for (const char* fixed : { "addr2line", "-Cfpia", "-e", module })
        arguments[used++] = fixed;
    for (int i = 0; i < count; ++i) {
        if (frames[i].module != nullptr && strcmp(frames[i].module, module) == 0)
            arguments[used++] = frames[i].offset;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp("addr2line", const_cast<char* const*>(arguments.data()));
        _exit(127);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
}

void traceAndCrash(int signal)
{
    std::array<void*, 64> addresses {};
    const int count = backtrace(addresses.data(), int(addresses.size()));
    std::array<Frame, 64> frames {};
    char line[512];
    snprintf(line, sizeof line, "\n*** crashed with signal %d; its stack:\n", signal);
    say(line);
    for (int i = 0; i < count; ++i) {
        Dl_info info {};
        if (dladdr(addresses[i], &info) == 0 || info.dli_fname == nullptr)
            continue;
        // A return address points after its call: one byte back names the calling line.
        const auto offset
            = static_cast<const char*>(addresses[i]) - static_cast<const char*>(info.dli_fbase) - 1;
        frames[i].module = info.dli_fname;
        snprintf(frames[i].offset, sizeof frames[i].offset, "%#tx", offset);
        snprintf(line, sizeof line, "  #%d %s %s\n", i, info.dli_fname, frames[i].offset);
        say(line);
    }
    for (int i = 0; i < count; ++i) {
        const char* module = frames[i].module;
        bool seen = module == nullptr;
        for (int j = 0; j < i && !seen; ++j)
            seen = frames[j].module != nullptr && strcmp(frames[j].module, module) == 0;
        if (seen)
            continue;
        snprintf(line, sizeof line, "in %s:\n", module);
        say(line);
        resolve(frames.data(), count, module);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Shortly before ctest would kill a hung test without a word, the main thread is stopped with
// its stack written out, as for a crash. Writing the stack can itself hang (a lock the main thread
// held when stopped): the process then ends anyway, still before ctest's limit.
void traceMainThreadAfter(std::chrono::seconds limit, std::chrono::seconds toWriteTheStack)
{
    const pthread_t mainThread = pthread_self();
    std::thread([mainThread, limit, toWriteTheStack] {
        std::this_thread::sleep_for(limit);
        char line[128];
        snprintf(line, sizeof line,
            "\n*** still running after %lld s, near the test's time limit\n",
            static_cast<long long>(limit.count()));
        say(line);
        pthread_kill(mainThread, SIGABRT);
        std::this_thread::sleep_for(toWriteTheStack);
        say("\n*** the stack could not be written in time; ending the test\n");
        _exit(128 + SIGABRT);
    }).detach();
}

} // namespace

void installCrashTrace(int timeLimitSeconds)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers report crashes better themselves.
    return;
#endif
    // The first backtrace loads the unwinder, which must not happen inside the handler.
    std::array<void*, 1> warm {};
    backtrace(warm.data(), int(warm.size()));
    for (const int signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal(signal, traceAndCrash);
    constexpr int kMargin = 15;
    if (timeLimitSeconds > kMargin)
        traceMainThreadAfter(
            std::chrono::seconds(timeLimitSeconds - kMargin), std::chrono::seconds(kMargin - 5));
}

} // namespace wendroft::test
