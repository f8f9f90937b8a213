/*
 * Keeps the colour source names in one shared static list.
 */
#include "view3d/VyRendOptions.hpp"

namespace Vy {

std::vector<String8> const & albedoModeNames()
{
    static std::vector<String8> const names = {"albedo map", "none", "by mesh", "by surf"};
    return names;
}

}
