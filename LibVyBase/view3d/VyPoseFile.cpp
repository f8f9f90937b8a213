#include "view3d/VyPoseFile.hpp"

#include "io/VyFile.hpp"
#include "io/VyReflect.hpp"

#include <any>
#include <cmath>

namespace Vy {

std::vector<PoseFileEntry> loadPoseFile(String8 const & path)
{
    String8 const text = loadRawString(path);
    std::vector<PoseFileEntry> entries;
    bool blank = true;
    for (char c : text.m_str)
        blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    if (blank)
        throwVyException("Expression settings file is empty", path);
    try {
        fromRfl(textToRfl(text), entries);
    }
    catch (VyException & exc) {
        exc.addContext("Not an expression settings file", path);
        throw;
    }
    catch (std::bad_any_cast const &) {
        throwVyException("Not an expression settings file", path);
    }
    for (PoseFileEntry const & e : entries)
        if (!std::isfinite(e.val))
            throwVyException("Expression settings file holds a value that is not a finite number", path);
    return entries;
}

void applyPoseEntries(std::vector<PoseFileEntry> const & entries, std::map<String8, float> & pose)
{
    for (PoseFileEntry const & e : entries) {
        auto const it = pose.find(e.name);
        if (it != pose.end())
            it->second = float(e.val);
    }
}

void savePoseFile(std::map<String8, float> const & pose, String8 const & path)
{
    std::vector<PoseFileEntry> entries;
    entries.reserve(pose.size());
    for (auto const & [name, val] : pose)
        entries.push_back(PoseFileEntry{name, double(val)});
    saveRawString(rflToText(toRfl(entries)), path, true);
}

}
