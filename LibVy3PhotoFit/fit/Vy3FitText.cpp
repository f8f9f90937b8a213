#include "fit/Vy3FitText.hpp"

#include <locale>
#include <sstream>

namespace Vy {

String8 fitNumberText(double value, int significantDigits)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.precision(significantDigits);
    os << value;
    return String8(os.str());
}

}
