#include "view3d/VyPoseFile.hpp"

#include "io/VyFile.hpp"
#include "io/VyReflect.hpp"

#include <any>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Whether the reflection text reader would find a token: some byte outside white space
// before an opening quote, or a quoted run that is closed (a doubled quote inside stands
// for one quote). Text after a quote that is never closed is no token.
bool hasToken(std::string const & text)
{
    for (size_t ii = 0; ii < text.size(); ++ii) {
        if (isBlank(text[ii]))
            continue;
        if (text[ii] != '"')
            return true;
        for (size_t jj = ii + 1; jj < text.size(); ++jj)
            if (text[jj] == '"') {
                if (jj + 1 < text.size() && text[jj + 1] == '"')
                    ++jj;
                else
                    return true;
            }
        return false;
    }
    return false;
}

}
}

std::vector<PoseFileEntry> loadPoseFile(String8 const & path)
{
    String8 const text = loadRawString(path);
    std::vector<PoseFileEntry> entries;
    // The reflection reader takes text without tokens for a program error: refuse it here.
    if (!VY_LOCAL::hasToken(text.m_str))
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
