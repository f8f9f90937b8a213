// The GUI pictures and point files of the data folder and the photo-fit extras: the
// square guide images rendered from the mean face (front, the subject's left and right
// profiles) with their default points, the example photos of the photo wizard, the scan
// marker pictures, and the photo-fit fade, mask, iris sample and detail bases.

#ifndef VY_DG_GUI_HPP
#define VY_DG_GUI_HPP

#include "VyDgWrite.hpp"

#include <string>

namespace Vy {

void writeDgGuiFiles(DgModel const & model, DgSources const & src, std::string const & dir);

// The ordering rules of the default points (front: 11, profiles: 9), checked on a
// loaded point list; raises naming the file.
void checkGuidePoints(std::string const & dir);

}

#endif
