/*
 * Keeps the one registered locator in a function-local static, so it is constructed before its
 * first use.
 */
#include "app/VyAppFaceLocator.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

FaceLocator & registeredLocator()
{
    static FaceLocator locator;
    return locator;
}

}
}

void setFaceLocator(FaceLocator locator) { VY_LOCAL::registeredLocator() = std::move(locator); }
FaceLocator const & faceLocator() { return VY_LOCAL::registeredLocator(); }

}
