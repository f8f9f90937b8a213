// Persisted inputs whose restored value is checked: a value the program could not have
// stored (not finite, out of range) is replaced by the default with one warning naming
// the settings file, so a damaged or hand-edited file never reaches the view.
#ifndef VY_RESTORED_VALUES_HPP
#define VY_RESTORED_VALUES_HPP

#include "core/VyOut.hpp"
#include "dataflow/VyDataflowSaved.hpp"
#include "math/VyMatrixC.hpp"

#include <cmath>
#include <functional>

namespace Vy {

// Warns that the value restored from the settings file at 'path' (text form) was refused.
void warnRestoredValueRefused(String8 const & path);

// IPT<T>::initSaved (text form), then the default with one warning when 'valid' refuses
// the restored value.
template<class T>
void initSavedChecked(IPT<T> const & input, T const & defaultVal, String8 const & path,
                      std::function<bool(T const &)> const & valid)
{
    input.initSaved(defaultVal, path, false);
    if (!valid(input.cref())) {
        input.set(defaultVal);
        warnRestoredValueRefused(path);
    }
}

template<class T>
IPT<T> makeSavedChecked(T const & defaultVal, String8 const & path, std::function<bool(T const &)> const & valid)
{
    IPT<T> ret;
    initSavedChecked(ret, defaultVal, path, valid);
    return ret;
}

inline bool allFinite(double v) { return std::isfinite(v); }

template<class T, size_t R, size_t C>
bool allFinite(Mat<T, R, C> const & m)
{
    for (T const & e : m.m)
        if (!std::isfinite(e))
            return false;
    return true;
}

}

#endif
