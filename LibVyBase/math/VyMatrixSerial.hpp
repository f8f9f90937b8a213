// The byte encoding of the small vectors under their own names: the elements in
// order, as serialize() writes any matrix (8 bytes for Vec2F, 12 for Vec3F).
#ifndef VY_MATRIX_SERIAL_HPP
#define VY_MATRIX_SERIAL_HPP

#include "io/VySerial.hpp"
#include "math/VyMatrixC.hpp"

namespace Vy {

inline void serializeVec2F(Vec2F const & vec, Bytes & out) { serialize(vec, out); }
inline void serializeVec3F(Vec3F const & vec, Bytes & out) { serialize(vec, out); }

}

#endif
