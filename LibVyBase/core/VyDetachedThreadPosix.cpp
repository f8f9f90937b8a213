/*
 * Detaches the new std::thread at once, since destroying it joinable would terminate.
 */
#include "core/VyDetachedThread.hpp"

#include <thread>
#include <utility>

namespace Vy {

void startDetachedThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

}
