// Fuzz target of the binary block reader of the face model's older data files. The
// first input byte drives a read plan the way the model readers use the class (a count
// read from the file, then a list of that many values); the rest is the file. Reads
// past the end raise, and lists are never sized before their bytes are known to exist.
#include "VyFuzzSupport.hpp"
#include "legacy/VyBinaryFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t const plan = data[0];
    Vy::String8 const path = VyFuzz::writeScratch(data + 1, size - 1, ".bin");
    Vy::BinaryFile file("VRMODL01");
    VyFuzz::fuzzRead([&] {
        file.openRead(path);
        for (unsigned step = 0; step < 8 && file.isOpen(); ++step) {
            switch ((plan >> (step % 4 * 2)) & 3) {
            case 0: {
                uint32_t const count = file.readValue<uint32_t>();
                std::vector<float> const list = file.readList<float>(count);
                VyFuzz::fuzzCheck(list.size() == count, "a list has the count it was asked for");
                break;
            }
            case 1: {
                uint64_t const count = file.readValue<uint64_t>();
                (void)file.readList<uint16_t>(count);
                break;
            }
            case 2:
                if (file.atEof())
                    return;
                (void)file.readValue<double>();
                break;
            default:
                file.requireBytes(file.readValue<uint8_t>(), 3);
                VyFuzz::fuzzCheck(file.bytesLeft() <= size, "bytes left within the file");
                break;
            }
        }
    });
    return 0;
}
