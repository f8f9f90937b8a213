// Helpers shared by the fuzz targets (fuzz/VyFuzz<Thing>.cpp of every library).
//
// A target feeds the fuzzer's bytes to one reader and runs it through fuzzRead: a
// VyException is the reader's clear refusal of bad input and is swallowed; anything
// else that escapes (another exception type), and every crash, leak, hang or sanitizer
// report, is a finding. An "Internal program error" is a finding too: input bytes are
// never the program's fault, so a reader must refuse them with its own message.
// Readers that take a path get the bytes through a file in a scratch folder private to
// the process (removed at exit). The log is captured and dropped after each input, so
// warnings cost no output and no memory.
#ifndef VY_FUZZ_SUPPORT_HPP
#define VY_FUZZ_SUPPORT_HPP

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "core/VyString.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace VyFuzz {

namespace detail {

inline std::filesystem::path & scratchDir()
{
    static std::filesystem::path dir;
    return dir;
}

inline void removeScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
}

inline std::ostringstream & logSink()
{
    static std::ostringstream sink;
    return sink;
}

}

// The folder, made on first use: in /dev/shm when there is one (no disk traffic),
// otherwise in the system's temporary folder.
inline std::filesystem::path const & scratchDir()
{
    std::filesystem::path & dir = detail::scratchDir();
    if (dir.empty()) {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string templ = (base / "vyfuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data())) {
            std::perror("vyfuzz: cannot make a scratch folder");
            std::abort();
        }
        dir = templ;
        std::atexit(detail::removeScratchDir);
    }
    return dir;
}

// Writes the bytes to the scratch file "input" + ext (ext with its dot) and returns
// the file's path.
inline Vy::String8 writeScratch(uint8_t const * data, size_t size, char const * ext)
{
    std::filesystem::path const path = scratchDir() / (std::string("input") + ext);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const *>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::perror("vyfuzz: cannot write the scratch file");
        std::abort();
    }
    return Vy::String8(path.string());
}

// Sends the log to a private sink (call once, from LLVMFuzzerInitialize or the first
// input); fuzzRead empties it after every input.
inline void captureLog()
{
    static bool done = false;
    if (!done) {
        Vy::outStreams.swapEntries({Vy::OutStreamEntry{&detail::logSink(), 0}});
        done = true;
    }
}

inline bool isInternalError(Vy::VyException const & exc)
{
    for (Vy::VyExceptionContext const & ctx : exc.contexts)
        if (ctx.msg == "Internal program error")
            return true;
    return false;
}

// Runs the reader. Returns true when it succeeded, false when it refused the input
// with a VyException. An internal error aborts with its message: a finding.
template<class Fn>
bool fuzzRead(Fn && reader)
{
    captureLog();
    bool ok = false;
    try {
        reader();
        ok = true;
    }
    catch (Vy::VyException const & exc) {
        if (isInternalError(exc)) {
            std::cerr << "vyfuzz: input raised an internal error:\n" << exc.englishMessage().m_str << std::flush;
            std::abort();
        }
    }
    detail::logSink().str(std::string());
    detail::logSink().clear();
    return ok;
}

// Stops with a message when a property the target checks does not hold.
inline void fuzzCheck(bool cond, char const * what)
{
    if (!cond) {
        std::cerr << "vyfuzz: property failed: " << what << "\n" << std::flush;
        std::abort();
    }
}

}

#endif
