// Readable names of C++ types from the run-time type information, for error texts.
#ifndef VY_TYPE_NAME_HPP
#define VY_TYPE_NAME_HPP

#include "core/VyString.hpp"

#include <typeinfo>

namespace Vy {

// The demangled name ("unsigned int", "Vy::Mat<float, 3ul, 1ul>"); the raw
// mangled name when it cannot be demangled.
String8 typeName(std::type_info const & info);

template<class T>
String8 typeNameOf()
{
    return typeName(typeid(T));
}

}

#endif
