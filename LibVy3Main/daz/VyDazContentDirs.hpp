// Finding the user's Daz Studio content libraries: the folders recorded under Daz
// Studio's keys in the current user's registry hive ("NumContentDirs" and
// "ContentDir<i>" under Software\Daz\Studio4, Studio6 and Studio4PublicBuild, in that
// order), as Windows folder paths ending in one backslash.
//
// The registry is read through a DazRegistry: the platform's reader by default
// (readRegistryString / readRegistryDword; it has no values on POSIX), or a map of
// values (DazRegistryMap) that stands in for it in tests and behaves the same way.
// Odd values never stop the caller: a count above dazMaxContentDirs, a value that is
// not a string or a count, a path longer than dazMaxContentDirBytes, or a read that
// fails is skipped with one warning on the log. Reads on any thread; nothing is cached.
#ifndef VY_DAZ_CONTENT_DIRS_HPP
#define VY_DAZ_CONTENT_DIRS_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace Vy {

inline constexpr uint32_t dazMaxContentDirs = 100;
inline constexpr size_t dazMaxContentDirBytes = 4096;

struct DazRegistry
{
    virtual ~DazRegistry() = default;
    // The string value, or empty when the key or the value is missing. Raises
    // "Registry value has the wrong type" when the value exists with another type.
    virtual std::optional<String8> readString(String8 const & key, String8 const & name) const = 0;
    // The REG_DWORD value, empty as above, "Registry value has the wrong type" likewise.
    virtual std::optional<uint32_t> readDword(String8 const & key, String8 const & name) const = 0;
};

// The platform's registry (current user's hive).
DazRegistry const & systemDazRegistry();

// Values held in memory: key -> value name -> string, count, or a value of another type.
struct DazRegistryMap : DazRegistry
{
    struct Other
    {};
    using Value = std::variant<String8, uint32_t, Other>;
    std::map<String8, std::map<String8, Value>> keys;

    std::optional<String8> readString(String8 const & key, String8 const & name) const override;
    std::optional<uint32_t> readDword(String8 const & key, String8 const & name) const override;
};

// The three keys, in reading order.
std::vector<String8> const & dazStudioKeys();

// The content directories recorded under one key, in index order, without duplicates;
// existence on disk is not tested.
std::vector<String8> readDazContentDirs(String8 const & key, DazRegistry const & reg = systemDazRegistry());

// The content directories of all three keys, first occurrences kept, limited to folders
// that exist.
std::vector<String8> dazContentDirs(DazRegistry const & reg = systemDazRegistry());

// The first content directory in which dir + subPath exists, else empty.
String8 findDazContentDir(String8 const & subPath, DazRegistry const & reg = systemDazRegistry());

}

#endif
