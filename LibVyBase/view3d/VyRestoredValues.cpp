/*
 * Issues the warning for a refused restored setting, naming its ".txt" file.
 */
#include "view3d/VyRestoredValues.hpp"

namespace Vy {

void warnRestoredValueRefused(String8 const & path)
{
    outputWarning("Settings value out of range, default used", path + ".txt");
}

}
