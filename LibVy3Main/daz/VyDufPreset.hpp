// The Daz Studio material preset (.duf) of the Genesis 9 colour export: image entries
// declaring the exported JPEG maps under ids, and channel entries pointing material
// channels of the selected figure at them, built as an Any tree and written with the
// program's JSON writer through the atomic saver. Also the reader that finds the diffuse
// map of each body part in one of Daz Studio's own base material presets.
// Any thread; nothing shared.
#ifndef VY_DUF_PRESET_HPP
#define VY_DUF_PRESET_HPP

#include "core/VyString.hpp"
#include "io/VyJson.hpp"

#include <vector>

namespace Vy {

// Appends {"id", "name": idPrefix + image, "map_gamma": 0, "map": [{"url": "/" +
// percentEncode(texFolder + image + ".jpg"), "label": id}]}.
void editDufImageLibrary(std::vector<Any> & imageLibrary, String8 const & idPrefix, String8 const & texFolder,
                         String8 const & image);

// Appends {"url": "name://@selection#materials/" + channelPath + "/image_file", "keys":
// [[0, "/" + percentEncode(texFolder + image + ".jpg")]]}.
void setDufMaterialImage(std::vector<Any> & animations, String8 const & texFolder, String8 const & channelPath,
                         String8 const & image);

// The whole document; relPath is the preset's path in the library without ".duf",
// modified the time text of utcDateTimeText.
Any dufPresetDoc(String8 const & relPath, std::vector<Any> const & imageLibrary, std::vector<Any> const & animations,
                 String8 const & modified);

// Creates the folders of relPath under contentDir and writes contentDir + relPath +
// ".duf"; an identical existing file is left untouched.
void saveDufPreset(String8 const & contentDir, String8 const & relPath, std::vector<Any> const & imageLibrary,
                   std::vector<Any> const & animations);

// Per part name, the "map"[0]."url" of the last image entry whose id contains "_" +
// part + "_D_", or empty. An unreadable file, malformed JSON, a missing member, a value of
// another JSON type or an empty "map" list raises a VyException whose outer context is
// "Unable to read the Daz material preset" with the path.
std::vector<String8> dufDiffuseMapUrls(String8 const & presetPath, std::vector<String8> const & parts);

}

#endif
