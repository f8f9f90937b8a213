// Fuzz target of the file set's manifest: the input is the manifest of a folder holding
// the set's two files and a ".next" file of one of them, and restoreFileSet runs over it.
// It never raises; whatever the manifest says, the folder is left with both files of the
// set and without the ".next" file.
#include "VyFuzzSupport.hpp"
#include "io/VyFileOps.hpp"
#include "io/VyFileSet.hpp"

namespace {

void writeFile(std::filesystem::path const & path, std::string const & text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    std::filesystem::path const dir = VyFuzz::scratchDir() / "set";
    std::filesystem::create_directories(dir);
    writeFile(dir / "a.txt", "alpha");
    writeFile(dir / "b.bin", "beta");
    writeFile(dir / "a.txt.next", "gamma");
    writeFile(dir / "Set.txt", std::string(reinterpret_cast<char const *>(data), size));
    Vy::String8 const folder(dir.string() + "/");
    VyFuzz::fuzzRead([&] { Vy::restoreFileSet(folder, "Set.txt", {"a.txt", "b.bin"}); });
    VyFuzz::fuzzCheck(Vy::pathExists(folder + "a.txt") && Vy::pathExists(folder + "b.bin"), "the set's files stay");
    VyFuzz::fuzzCheck(!Vy::pathExists(folder + "a.txt.next"), "no .next file is left");
    return 0;
}
