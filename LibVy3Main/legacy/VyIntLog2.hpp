// Integer log2: floor and ceiling. A positive a is a power of two exactly when they agree.
#ifndef VY_INT_LOG2_HPP
#define VY_INT_LOG2_HPP

namespace Vy {

// How many times a, taken as unsigned, halves while above 1; a = 0 is an internal error.
int log2FloorInt(int a);
int log2CeilInt(int a);

}

#endif
