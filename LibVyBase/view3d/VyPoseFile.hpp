// The expression settings file: the pose values of a view as reflection text, a list of
// {name, val} records in the byte order of the names. Reading is positional (the first
// member of each record is the name, the second the value), so member names play no part.
#ifndef VY_POSE_FILE_HPP
#define VY_POSE_FILE_HPP

#include "core/VyString.hpp"
#include "io/VyRecord.hpp"

#include <map>
#include <vector>

namespace Vy {

struct PoseFileEntry
{
    String8 name;
    double val = 0;

    bool operator==(PoseFileEntry const &) const = default;
};
VY_RECORD(PoseFileEntry, name, val)

// The entries of the file in file order. A file that cannot be read, is empty, is not
// such a list or holds a value that is not a finite number raises a VyException naming
// the file.
std::vector<PoseFileEntry> loadPoseFile(String8 const & path);

// Sets the value of every entry whose name is a key of the map (converted to float), in
// file order; other names are ignored and keys not named keep their values.
void applyPoseEntries(std::vector<PoseFileEntry> const & entries, std::map<String8, float> & pose);

// Writes the map in its order; an unchanged file is not rewritten. Failures raise, and
// leave any old file intact.
void savePoseFile(std::map<String8, float> const & pose, String8 const & path);

}

#endif
