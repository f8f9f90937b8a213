/*
 * Demangles run-time type names through the C++ ABI, whose malloc'ed result a unique_ptr frees,
 * and falls back to the raw name.
 */
#include "core/VyTypeName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Vy {

String8 typeName(std::type_info const & info)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> const demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled)
        return String8(demangled.get());
    return String8(info.name());
}

}
