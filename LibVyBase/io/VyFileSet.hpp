// A set of files in one folder written as one: whenever a crash or a power cut comes,
// the folder restores as the set was before a save or as that save wrote it, never as a
// mix of the two. A folder that holds the files without a manifest (written before sets
// existed) restores as it is.
//
// On disk the files keep their own names; beside them the manifest, a text file, names
// every file of the set with the size and a 64-bit hash of the content it holds:
//
//   vy-file-set 1
//   <size in bytes> <hash: 16 hexadecimal digits> <file name>
//   ...
//
// A save writes each file whose content changed to "<name>.next" beside it, then the
// manifest of the new set (the moment the set is committed), then renames each ".next"
// file over its file. Each write is atomic and flushed to the disk (saveRaw). A crash
// before the manifest is written leaves the old files and the old manifest; a crash after
// it leaves ".next" files that the restore renames into place.
//
// One process at a time writes a folder's set (the caller holds the folder). GUI thread.
#ifndef VY_FILE_SET_HPP
#define VY_FILE_SET_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

struct FileSetFile
{
    String8 name; // without folder: no '/' or '\'
    std::vector<uint8_t> bytes;
};

// The hash the manifest records for a content.
uint64_t fileSetHash(std::vector<uint8_t> const & bytes);

// Saves the files as one set in 'dir' (ending in a separator) under the manifest name.
// False when the files and the manifest already held exactly this (nothing written).
// A failure raises; the folder then holds the last set whose manifest was written (its
// ".next" files are renamed into place by the next save or restore).
bool saveFileSet(String8 const & dir, String8 const & manifestName, std::vector<FileSetFile> const & files);

enum class FileSetRestore
{
    noManifest, // no manifest: the files are taken as they are
    whole,      // the files are the set the manifest names
    completed,  // a save was cut off after its manifest; its ".next" files were put in place
    mixed,      // the files do not form the manifest's set; they are taken as they are
};

// Run before the files are read: completes a save that was cut off after its manifest
// and removes the ".next" files of one cut off before it. When the files do not form the
// manifest's set (changed by another program, or a bad manifest) the manifest is removed,
// so the folder counts as one without a set. Never raises: a failure, or a mixed set,
// gives one warning on the log naming the manifest. 'names' are the set's file names.
FileSetRestore restoreFileSet(String8 const & dir, String8 const & manifestName, std::vector<String8> const & names);

}

#endif
