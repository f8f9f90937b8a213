// The one-shot TCP client: connect, send one message, close the sending side, and
// optionally read the whole answer. The error report is its user.
//
// The whole call is bounded by one time limit: the name's look-up (on a helper thread,
// VyTcpResolve.hpp), the connects to all its addresses, every send and every receive share
// it, and each wait is also bounded on its own (a connect per address, each send, each
// receive). The reply read is bounded, every byte of the message is sent (partial sends
// are continued), and the socket is closed on every path, exceptions included. Safe to
// call from any thread; Winsock is started once per process (initWinsock). Windows:
// VyTcpWin.cpp; POSIX: VyTcpPosix.cpp.
#ifndef VY_TCP_HPP
#define VY_TCP_HPP

#include "core/VyString.hpp"
#include "platform/VyTcpResolve.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

namespace Vy {

struct TcpOptions
{
    std::chrono::milliseconds timeout{30000};        // the whole call, from the look-up to the last byte
    std::chrono::milliseconds connectTimeout{10000}; // per address tried
    std::chrono::milliseconds ioTimeout{10000};      // per wait for the socket to send or receive
    size_t maxReply = size_t(1) << 20;               // a longer reply is a failure
    TcpResolver resolver;                            // empty: the system's (resolveTcpHost)
};

// Starts Winsock 2.2 once per process (a failed start is tried again by the next call;
// a failure is an internal error naming the result). Nothing to do on POSIX.
void initWinsock();

// Sends the message to host:port, trying each address the name resolves to in turn.
// True when the whole message was sent and, when 'reply' is given, the answer was read
// to its end (the peer closing without an answer gives an empty reply). False when the
// host does not resolve, no address accepts the connection within the timeout, or a
// send, the shutdown or a receive fails or times out, or the reply exceeds maxReply; in
// every case by the end of options.timeout (give or take a scheduling delay).
bool sendOverTcp(String8 const & host, uint16_t port, std::vector<uint8_t> const & message,
                 std::vector<uint8_t> * reply = nullptr, TcpOptions const & options = TcpOptions{});

}

#endif
