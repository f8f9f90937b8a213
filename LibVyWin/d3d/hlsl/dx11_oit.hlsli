// The fragment lists of order-independent transparency: per pixel a head index into a
// shared fragment store (0xFFFFFFFF ends a list), each fragment 12 bytes.
struct Fragment
{
    uint colour; // RGBA, 8 bits each, red in the low byte
    float depth; // clip depth, 0 near, 1 far
    uint next;   // the fragment behind it in the list, or 0xFFFFFFFF
};

static const uint endOfList = 0xFFFFFFFF;
static const uint maxFragmentsPerPixel = 16;
