// A benchmark's scratch folder: <temp>/vy-<name>-bench/, made when missing, returned with
// a trailing slash. Benchmarks write their input files there once and read them back.
#pragma once

#include <filesystem>
#include <string>

namespace Vy {

inline std::string benchScratchDir(std::string const & name)
{
    std::filesystem::path const dir = std::filesystem::temp_directory_path() / ("vy-" + name + "-bench");
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

}
