// Text of a list of choices, as shown in file-type filters.
#ifndef VY_COMMAND_HPP
#define VY_COMMAND_HPP

#include "core/VyString.hpp"

namespace Vy {

// "(a | b | c)"; the list must not be empty.
String8 formatChoices(std::vector<String8> const & choices);

}

#endif
