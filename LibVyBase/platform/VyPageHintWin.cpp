// Windows gives large pages only to a process holding the lock-memory privilege: no hint.
#include "platform/VyPageHint.hpp"

namespace Vy {

void hintLargePages(void *, size_t) noexcept {}

}
