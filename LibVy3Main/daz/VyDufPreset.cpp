/*
 * Builds a Daz material preset as a tree of JSON values, saves it, and reads diffuse map urls back
 * from such a file. editDufImageLibrary and setDufMaterialImage append to two lists owned by the
 * caller, and saveDufPreset wraps both through dufPresetDoc. The two helpers share imageUrl, so
 * for the same folder and image the library entry and the material key carry the same url.
 * dufDiffuseMapUrls goes the other way and finds maps by the text of their ids.
 */
#include "daz/VyDufPreset.hpp"

#include "core/VyException.hpp"
#include "core/VyParse.hpp"
#include "core/VyPath.hpp"
#include "core/VyTime.hpp"
#include "daz/VyDsfMorph.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"


namespace Vy {

namespace {
namespace VY_LOCAL {

std::string imageUrl(String8 const & texFolder, String8 const & image)
{
    return "/" + percentEncode(texFolder + image + ".jpg").as_utf8();
}

}
}

void editDufImageLibrary(std::vector<Any> & imageLibrary, String8 const & idPrefix, String8 const & texFolder,
                         String8 const & image)
{
    // One text serves as id, name and map label. dufDiffuseMapUrls searches the id for "_" + part
    // + "_D_", so the prefix and image name together must contain that text if the map is to be
    // found again.
    std::string const id = (idPrefix + image).as_utf8();
    std::vector<JsonPair> map{{"url", VY_LOCAL::imageUrl(texFolder, image)}, {"label", id}};
    imageLibrary.push_back(std::vector<JsonPair>{
        {"id", id}, {"name", id}, {"map_gamma", 0.0}, {"map", std::vector<Any>{Any(std::move(map))}}});
}

void setDufMaterialImage(std::vector<Any> & animations, String8 const & texFolder, String8 const & channelPath,
                         String8 const & image)
{
    // A single key, made of time 0 and the url, gives the channel its image.
    std::vector<Any> key{0.0, VY_LOCAL::imageUrl(texFolder, image)};
    animations.push_back(
        std::vector<JsonPair>{{"url", ("name://@selection#materials/" + channelPath + "/image_file").as_utf8()},
                              {"keys", std::vector<Any>{Any(std::move(key))}}});
}

Any dufPresetDoc(String8 const & relPath, std::vector<Any> const & imageLibrary, std::vector<Any> const & animations,
                 String8 const & modified)
{
    std::vector<JsonPair> contributor{{"author", "Veyrane"}, {"email", ""}, {"website", dazWebsite}};
    std::vector<JsonPair> assetInfo{{"id", "/" + percentEncode(relPath).as_utf8() + ".duf"},
                                    {"type", "preset_material"},
                                    {"contributor", std::move(contributor)},
                                    {"revision", "1.0"},
                                    {"modified", modified.as_utf8()}};
    std::vector<JsonPair> scene{{"animations", animations}};
    return std::vector<JsonPair>{{"file_version", "0.6.1.0"},
                                 {"asset_info", std::move(assetInfo)},
                                 {"image_library", imageLibrary},
                                 {"scene", std::move(scene)}};
}

void saveDufPreset(String8 const & contentDir, String8 const & relPath, std::vector<Any> const & imageLibrary,
                   std::vector<Any> const & animations)
{
    String8 const path = contentDir + relPath + ".duf";
    // relPath may name sub-folders, so the folder is created before the file is written.
    createPath(Path(path).dir());
    saveRawString(writeJson(dufPresetDoc(relPath, imageLibrary, animations, utcDateTimeText())), path, true);
}

std::vector<String8> dufDiffuseMapUrls(String8 const & presetPath, std::vector<String8> const & parts)
{
    // A part without a matching entry keeps an empty text; results follow the order of parts, not
    // of the file.
    std::vector<String8> urls(parts.size());
    auto member = [&](std::vector<JsonPair> const & object, char const * name) -> Any const & {
        Any const * v = findJsonField(object, name);
        if (v == nullptr)
            throwVyException("Daz material preset lacks the member", name);
        return *v;
    };
    try {
        // root must stay alive through the loop, because object, lib and the entries refer into
        // it.
        Any root = parseJson(loadRawString(presetPath));
        auto const & object = root.ref<std::vector<JsonPair>>();
        auto const & lib = member(object, "image_library").as<std::vector<Any>>();
        for (Any const & entry : lib) {
            auto const & e = entry.as<std::vector<JsonPair>>();
            std::string const & id = member(e, "id").as<std::string>();
            for (size_t j = 0; j < parts.size(); ++j) {
                // The underscores make the match exact: "arms" finds "x_arms_D_1" but not
                // "x_forearms_D_1". When several entries match a part, the last one wins.
                if (id.find("_" + parts[j].as_utf8() + "_D_") == std::string::npos)
                    continue;
                auto const & map = member(e, "map").as<std::vector<Any>>();
                if (map.empty())
                    throwVyException("Daz material preset has an empty map list", id);
                urls[j] = member(map[0].as<std::vector<JsonPair>>(), "url").as<std::string>();
            }
        }
    }
    catch (VyException & e) {
        // The exception is caught by reference and rethrown, so the first message survives with
        // the preset path added; exceptions of unrelated types pass without it.
        e.addContext("Unable to read the Daz material preset", presetPath);
        throw;
    }
    return urls;
}

}
