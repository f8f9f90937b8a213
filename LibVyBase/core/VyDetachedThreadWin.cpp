// The thread is the C runtime's own, made by the system (see the header for why not std::thread).
#include "core/VyDetachedThread.hpp"

#include <process.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace Vy {

namespace {
namespace VY_LOCAL {

void __cdecl runBody(void * arg)
{
    std::unique_ptr<std::function<void()>> const body(static_cast<std::function<void()> *>(arg));
    try {
        (*body)();
    }
    catch (...) {
        std::terminate();
    }
}

}
}

void startDetachedThread(std::function<void()> body)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // _beginthread closes the thread's handle itself when the thread ends.
    if (_beginthread(VY_LOCAL::runBody, 0, owned.get()) == uintptr_t(-1))
        throw std::system_error(errno, std::generic_category(), "cannot start a thread");
    owned.release(); // the thread owns it now
}

}
