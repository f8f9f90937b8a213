// Number text for the fit's log lines and error data: the default notation with a given
// number of significant digits, in the classic locale ("1.5", "1e-05", "nan").
#ifndef VY3_FIT_TEXT_HPP
#define VY3_FIT_TEXT_HPP

#include "core/VyString.hpp"

namespace Vy {

String8 fitNumberText(double value, int significantDigits = 17);

}

#endif
