// The bench program's entry: every benchmark at the allocator's defaults in this process,
// then the allocator-sensitive families again, with freed memory kept, in a child process
// of the same program (see VyBenchAllocator.hpp for why two processes). A process started
// for one fresh task (VyBenchFresh.hpp) runs only that task.
#include "VyBenchAllocator.hpp"
#include "VyBenchFresh.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

namespace Vy {

std::vector<BenchAllocatorFamily> & benchAllocatorFamilies()
{
    static std::vector<BenchAllocatorFamily> families;
    return families;
}

bool addBenchAllocatorFamily(BenchAllocatorFamily make)
{
    benchAllocatorFamilies().push_back(std::move(make));
    return true;
}

bool benchFreedKeptPass()
{
    char const * v = std::getenv("VY_BENCH_FREED_KEPT");
    return v != nullptr && std::string(v) == "1";
}

void benchKeepFreedMemory()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);             // large blocks from the heap too...
    mallopt(M_TRIM_THRESHOLD, 1 << 30); // ...which is not trimmed after a run
#endif
}

namespace {
namespace VY_LOCAL {

std::map<std::string, BenchFreshTask> & benchFreshTasks()
{
    static std::map<std::string, BenchFreshTask> tasks;
    return tasks;
}

}
}

bool addBenchFreshTask(std::string const & name, BenchFreshTask task)
{
    VY_LOCAL::benchFreshTasks()[name] = std::move(task);
    return true;
}

double benchFreshSeconds(std::string const & name, std::string const & arg)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("bench: pipe failed");
    std::cout.flush();
    std::fflush(stdout);
    pid_t const pid = fork();
    if (pid < 0)
        throw std::runtime_error("bench: fork failed");
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("VY_BENCH_FRESH", name.c_str(), 1);
        setenv("VY_BENCH_FRESH_ARG", arg.c_str(), 1);
        char self[] = "/proc/self/exe";
        char * argv[] = {self, nullptr};
        execv(self, argv);
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) != 0;) {
        if (n < 0)
            break;
        out.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    char * end = nullptr;
    double const seconds = std::strtod(out.c_str(), &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == out.c_str())
        throw std::runtime_error("bench: the fresh task " + name + " failed: " + out);
    return seconds;
}

bool benchRunFreshTask()
{
    char const * name = std::getenv("VY_BENCH_FRESH");
    if (name == nullptr)
        return false;
    char const * arg = std::getenv("VY_BENCH_FRESH_ARG");
    auto const it = VY_LOCAL::benchFreshTasks().find(name);
    if (it == VY_LOCAL::benchFreshTasks().end()) {
        std::fprintf(stderr, "bench: no fresh task %s\n", name);
        std::exit(1);
    }
    std::printf("%.9f\n", it->second(arg ? arg : ""));
    return true;
}

}

namespace {
namespace VY_LOCAL {

// Runs this program again for the freed-memory-kept pass with the same arguments; a
// JSON output file gets the suffix ".freedKept" so that the first pass's file stays.
int runFreedKeptPass(std::vector<std::string> args)
{
    std::string const outFlag = "--benchmark_out=";
    for (std::string & a : args)
        if (a.rfind(outFlag, 0) == 0)
            a += ".freedKept";
    std::vector<char *> argv;
    for (std::string & a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::fflush(stdout);
    pid_t const pid = fork();
    if (pid < 0) {
        std::perror("bench: fork");
        return 1;
    }
    if (pid == 0) {
        setenv("VY_BENCH_FREED_KEPT", "1", 1);
        execv("/proc/self/exe", argv.data());
        std::perror("bench: exec");
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}
}

int main(int argc, char ** argv)
{
    if (Vy::benchRunFreshTask())
        return 0;
    std::vector<std::string> const args(argv, argv + argc); // before Initialize takes its flags
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bool const freedKept = Vy::benchFreedKeptPass();
    if (freedKept) {
        benchmark::ClearRegisteredBenchmarks();
        Vy::benchKeepFreedMemory();
        std::cout << "== allocator-sensitive benchmarks with freed memory kept (second process)\n";
    }
    for (auto const & make : Vy::benchAllocatorFamilies())
        make(freedKept);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (freedKept || Vy::benchAllocatorFamilies().empty())
        return 0;
    return VY_LOCAL::runFreedKeptPass(args);
}
