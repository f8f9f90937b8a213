/*
 * Collects the Daz Studio content folders from the registry and searches them for a given
 * sub-path. All reads go through a DazRegistry, so the same checks apply to the platform's
 * registry and to a map of values. Readers report a value of the wrong type by throwing, and
 * readDazContentDirs turns that into a warning. The key order decides which library wins when
 * several hold the sub-path.
 */
#include "daz/VyDazContentDirs.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "core/VyPath.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VySystemInfo.hpp"

#include <algorithm>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct SystemRegistry : DazRegistry
{
    std::optional<String8> readString(String8 const & key, String8 const & name) const override
    {
        return readRegistryString(key, name);
    }
    std::optional<uint32_t> readDword(String8 const & key, String8 const & name) const override
    {
        return readRegistryDword(key, name);
    }
};

[[noreturn]] void wrongType(String8 const & key, String8 const & name)
{
    throwVyException("Registry value has the wrong type", key + "\\" + name);
}

// T must be one of the variant's alternatives. A missing key or value gives an empty result, but a
// present value of another type throws and is not converted: a count stored as the string "3" is
// an error for readDword.
template<class T>
std::optional<T> readMapValue(DazRegistryMap const & reg, String8 const & key, String8 const & name)
{
    auto const k = reg.keys.find(key);
    if (k == reg.keys.end())
        return std::nullopt;
    auto const v = k->second.find(name);
    if (v == k->second.end())
        return std::nullopt;
    if (T const * t = std::get_if<T>(&v->second))
        return *t;
    wrongType(key, name);
}

void pushUnique(std::vector<String8> & list, String8 const & dir)
{
    if (std::find(list.begin(), list.end(), dir) == list.end())
        list.push_back(dir);
}

void skipWarning(String8 const & what, String8 const & key, String8 const & name)
{
    outputWarning("Daz Studio content library " + what + " skipped", key + "\\" + name);
}

}
}

DazRegistry const & systemDazRegistry()
{
    // Built on first use and kept until the program ends, so the reference stays valid for callers
    // that use it as their default argument.
    static VY_LOCAL::SystemRegistry const reg;
    return reg;
}

std::optional<String8> DazRegistryMap::readString(String8 const & key, String8 const & name) const
{
    return VY_LOCAL::readMapValue<String8>(*this, key, name);
}

std::optional<uint32_t> DazRegistryMap::readDword(String8 const & key, String8 const & name) const
{
    return VY_LOCAL::readMapValue<uint32_t>(*this, key, name);
}

std::vector<String8> const & dazStudioKeys()
{
    static std::vector<String8> const keys{"Software\\Daz\\Studio4", "Software\\Daz\\Studio6",
                                           "Software\\Daz\\Studio4PublicBuild"};
    return keys;
}

std::vector<String8> readDazContentDirs(String8 const & key, DazRegistry const & reg)
{
    std::vector<String8> dirs;
    std::optional<uint32_t> count;
    try {
        // Without a readable count there is no range of indices to try, so the whole key is given
        // up; a failed folder read further down costs only that folder.
        count = reg.readDword(key, "NumContentDirs");
    }
    catch (VyException const & e) {
        VY_LOCAL::skipWarning("count (" + e.englishMessage() + ")", key, "NumContentDirs");
        return dirs;
    }
    if (!count)
        return dirs;
    // Keeps a corrupt count such as 4294967295 from causing billions of reads. 100 is still
    // accepted; 101 yields no folders.
    if (*count > dazMaxContentDirs) {
        VY_LOCAL::skipWarning("count " + std::to_string(*count) + " above " + std::to_string(dazMaxContentDirs), key,
                              "NumContentDirs");
        return dirs;
    }
    for (uint32_t i = 0; i < *count; ++i) {
        String8 const name = "ContentDir" + std::to_string(i);
        std::optional<String8> text;
        try {
            text = reg.readString(key, name);
        }
        catch (VyException const & e) {
            VY_LOCAL::skipWarning("folder (" + e.englishMessage() + ")", key, name);
            continue;
        }
        // A gap does not end the list: with a count of 3 and no ContentDir1, folders 0 and 2 are
        // still read.
        if (!text)
            continue;
        if (text->size() > dazMaxContentDirBytes) {
            VY_LOCAL::skipWarning("folder longer than " + std::to_string(dazMaxContentDirBytes) + " bytes", key, name);
            continue;
        }
        // "C:/My Library" becomes "C:\My Library\". Duplicates are compared after this step, so
        // entries that differ only in the direction of their slashes count as one.
        VY_LOCAL::pushUnique(dirs, toBackslashes(*text + "/"));
    }
    return dirs;
}

std::vector<String8> dazContentDirs(DazRegistry const & reg)
{
    std::vector<String8> all;
    for (String8 const & key : dazStudioKeys())
        for (String8 const & d : readDazContentDirs(key, reg))
            all.push_back(d);
    std::vector<String8> result;
    // The duplicate test runs first, which spares a second disk check for a folder already
    // accepted.
    for (String8 const & d : all)
        if (std::find(result.begin(), result.end(), d) == result.end() && pathExists(d))
            result.push_back(d);
    return result;
}

String8 findDazContentDir(String8 const & subPath, DazRegistry const & reg)
{
    // The folder list is read and checked again on each call. Each folder ends in a backslash, so
    // subPath is appended without a separator.
    for (String8 const & d : dazContentDirs(reg))
        if (pathExists(d + subPath))
            return d;
    return String8();
}

}
