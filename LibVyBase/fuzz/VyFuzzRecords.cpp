// Fuzz target of binary deserialisation: binary messages (type signature and value) of
// the stored kinds: images, mesh records, quaternions, matrices, texts and lists, read
// with 8-byte and with 4-byte sizes. The first input byte picks the type and the width;
// the rest is the message. A value that decodes encodes to a message that decodes to a
// value encoding the same way.
#include "VyFuzzSupport.hpp"
#include "image/VyImage.hpp"
#include "io/VySerial.hpp"
#include "math/VyMatrixSerial.hpp"
#include "math/VyQuaternion.hpp"
#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace {
namespace VY_LOCAL {

template<class T>
void roundTrip(Vy::Bytes const & msg)
{
    T val{};
    if (!VyFuzz::fuzzRead([&] { val = Vy::fromMessage<T>(msg); }))
        return;
    Vy::Bytes const encoded = Vy::toMessage(val);
    Vy::Bytes const reencoded = Vy::toMessage(Vy::fromMessage<T>(encoded));
    VyFuzz::fuzzCheck(encoded == reencoded, "a decoded value encodes the same after a round");
}

void readAs(uint8_t kind, Vy::Bytes const & msg)
{
    switch (kind % 12) {
    case 0:
        roundTrip<Vy::ImgRgba8>(msg);
        break;
    case 1:
        roundTrip<std::vector<Vy::DeltaMorph>>(msg);
        break;
    case 2:
        roundTrip<std::vector<Vy::TargetMorph>>(msg);
        break;
    case 3:
        roundTrip<std::vector<Vy::Joint>>(msg);
        break;
    case 4:
        roundTrip<std::vector<Vy::JointDof>>(msg);
        break;
    case 5:
        roundTrip<std::vector<Vy::SurfPoint>>(msg);
        break;
    case 6:
        roundTrip<Vy::Quaternion<double>>(msg);
        break;
    case 7:
        roundTrip<Vy::String8>(msg);
        break;
    case 8:
        roundTrip<std::vector<uint8_t>>(msg);
        break;
    case 9:
        roundTrip<std::vector<std::vector<Vy::String8>>>(msg);
        break;
    case 10:
        roundTrip<Vy::Mat<double, 3, 3>>(msg);
        break;
    default:
        roundTrip<std::vector<Vy::MarkedVert>>(msg);
        break;
    }
}

}
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    if (size == 0)
        return 0;
    Vy::Bytes const msg(data + 1, data + size);
    if (data[0] & 0x80) {
        Vy::ScopedSizeSerial32 narrow;
        VY_LOCAL::readAs(data[0], msg);
    } else
        VY_LOCAL::readAs(data[0], msg);
    return 0;
}
