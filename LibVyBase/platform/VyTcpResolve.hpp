// Name resolution for the TCP client, and the time budget of one call of it.
//
// A host name is looked up by a resolver: the system's (resolveTcpHost: getaddrinfo, or
// GetAddrInfoW on Windows; VyTcpPosix.cpp, VyTcpWin.cpp) or one a caller injects. The
// system's look-up has no time-out of its own (a name server that does not answer holds
// it for as long as the system's resolver retries), so resolveWithin runs the resolver on
// a helper thread of its own and stops waiting for it at its limit. An abandoned look-up
// finishes on its own later: the helper owns its copies of the resolver, the host and the
// result slot (shared with the waiter through a shared_ptr), so it never touches the
// caller's memory. A resolver handed to resolveWithin must therefore own everything it
// touches, too.
#ifndef VY_TCP_RESOLVE_HPP
#define VY_TCP_RESOLVE_HPP

#include "core/VyString.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vy {

// One address of a host for a TCP stream: what creating the socket and connecting take.
// 'address' holds the bytes of the system's socket address (sockaddr_in, sockaddr_in6).
struct TcpAddress
{
    int family = 0;
    int socketType = 0;
    int protocol = 0;
    std::vector<uint8_t> address;
};

// The entries of a system's address list (addrinfo, or ADDRINFOW on Windows), in order.
template<class AddrInfo>
std::vector<TcpAddress> tcpAddresses(AddrInfo const * list)
{
    std::vector<TcpAddress> found;
    for (AddrInfo const * ai = list; ai != nullptr; ai = ai->ai_next) {
        auto const * bytes = reinterpret_cast<uint8_t const *>(ai->ai_addr);
        found.push_back(TcpAddress{ai->ai_family, ai->ai_socktype, ai->ai_protocol,
                                   std::vector<uint8_t>(bytes, bytes + ai->ai_addrlen)});
    }
    return found;
}

// The addresses of host:port for a TCP stream, in the order to try them; empty when the
// host does not resolve. May block for long; may be called on any thread.
using TcpResolver = std::function<std::vector<TcpAddress>(String8 const & host, uint16_t port)>;

// The system's resolver (any address family, stream sockets, TCP; the port as decimal
// text). On Windows, Winsock must be started (initWinsock).
std::vector<TcpAddress> resolveTcpHost(String8 const & host, uint16_t port);

// The resolver's answer when it comes within the limit (an exception of the resolver
// counts as no address); else, or when no helper thread can be started, no address.
std::vector<TcpAddress> resolveWithin(TcpResolver const & resolver, String8 const & host, uint16_t port,
                                      std::chrono::milliseconds limit);

// The time left of one call that must end by a fixed time: each wait of the call takes
// at most its own limit and never more than what is left.
class TcpDeadline
{
public:
    explicit TcpDeadline(std::chrono::milliseconds total) : m_end(std::chrono::steady_clock::now() + total) {}
    // The smaller of 'cap' and the time left (zero once the time is up).
    std::chrono::milliseconds within(std::chrono::milliseconds cap) const;
    bool passed() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

}

#endif
