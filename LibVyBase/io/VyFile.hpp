// File streams opened from UTF-8 paths, and whole-file reads and writes.
// Whole-file writes are atomic and durable: the bytes go to a temporary file beside the
// target, which is checked after writing and closing, flushed to the disk and then
// renamed over the target (the directory flushed after), so a failed save raises and
// leaves the old file as it was, and a power cut leaves the old file or the new one.

#ifndef VY_FILE_HPP
#define VY_FILE_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <fstream>
#include <functional>
#include <locale>
#include <ostream>
#include <vector>

namespace Vy {

// Binary input file stream; other processes may read and write the file meanwhile.
// Numbers are read in the classic locale ('.' decimals), whatever the process locale.
struct Ifstream : std::ifstream
{
    Ifstream() { imbue(std::locale::classic()); }
    // Opens at once. On failure: with throwOnFail "Unable to read file (ifstream::open)"
    // (path as data) followed by the system error is raised; without it the stream is
    // left not open, in the fail state.
    explicit Ifstream(String8 const & path, bool throwOnFail = true) : Ifstream() { open(path, throwOnFail); }
    virtual ~Ifstream() = default;

    // Returns whether the file is open.
    bool open(String8 const & path, bool throwOnFail = true);
};

// Binary output file stream; an existing file is emptied unless 'append' is set.
// A writer that must know its bytes arrived checks the stream after close().
// Numbers are written in the classic locale, whatever the process locale.
struct Ofstream : std::ofstream
{
    Ofstream() { imbue(std::locale::classic()); }
    // Opens at once. On failure with throwOnFail "Unable to write file (ofstream::open)"
    // (path as data) is raised with the system error, or with the antivirus hint of
    // probeJpgWriteBlock; without throwOnFail the stream is left not open.
    explicit Ofstream(String8 const & path, bool append = false, bool throwOnFail = true) : Ofstream()
    {
        open(path, append, throwOnFail);
    }
    virtual ~Ofstream() = default;

    bool open(String8 const & path, bool append = false, bool throwOnFail = true);
};

// Whether an Ifstream opens the file; never raises.
bool fileReadable(String8 const & path);

// The whole file. A file that cannot be opened or read raises, naming the file.
std::vector<uint8_t> loadRaw(String8 const & path);
String8 loadRawString(String8 const & path);

// Writes the whole file atomically through 'write', which writes to the given stream.
// Raises (naming 'path') when the temporary file cannot be made, when the stream fails
// during writing or closing (message 'writeErrorMsg'), when it cannot be flushed to the
// disk, or when the rename fails; the temporary file is removed then and the target
// keeps its old content. A failure to flush the directory after the rename raises too
// (the new content is in place, but not known to be on the disk). An exception from
// 'write' itself propagates the same way.
void saveFileAtomic(String8 const & path, std::function<void(std::ostream &)> const & write,
                    char const * writeErrorMsg = "Error writing file");

// Writes the bytes as the whole file and returns true; with onlyIfChanged, a file that
// already holds exactly these bytes is left untouched (its time too) and false is
// returned. Failures raise as saveFileAtomic ("saveRaw error writing file").
bool saveRaw(std::vector<uint8_t> const & bytes, String8 const & path, bool onlyIfChanged = true);
bool saveRawString(String8 const & text, String8 const & path, bool onlyIfChanged = true);

}

#endif
