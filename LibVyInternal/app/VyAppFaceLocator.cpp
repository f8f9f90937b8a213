#include "app/VyAppFaceLocator.hpp"

namespace Vy {

namespace {

FaceLocator & registeredLocator()
{
    static FaceLocator locator;
    return locator;
}

}

void setFaceLocator(FaceLocator locator) { registeredLocator() = std::move(locator); }
FaceLocator const & faceLocator() { return registeredLocator(); }

}
