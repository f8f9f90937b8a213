/*
 * Joins choices into one parenthesised text; an empty list raises.
 */
#include "core/VyCommand.hpp"
#include "core/VyException.hpp"

namespace Vy {

String8 formatChoices(std::vector<String8> const & choices)
{
    VY_ASSERT(!choices.empty());
    return "(" + joinWith(choices, " | ") + ")";
}

}
