// The TCP client on Winsock 2.2: non-blocking sockets waited on with select.

#include "platform/VyTcp.hpp"

#include "core/VyException.hpp"
#include "platform/VyWinText.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Owns one socket, with INVALID_SOCKET meaning none; moving a socket on to another owner means
// resetting this field first, or both would close it.
struct SocketGuard
{
    SOCKET sock = INVALID_SOCKET;
    explicit SocketGuard(SOCKET ss) : sock(ss) {}
    ~SocketGuard()
    {
        if (sock != INVALID_SOCKET)
            ::closesocket(sock);
    }
    SocketGuard(SocketGuard const &) = delete;
    SocketGuard & operator=(SocketGuard const &) = delete;
};

struct AddrGuard
{
    ADDRINFOW * list = nullptr;
    ~AddrGuard()
    {
        if (list != nullptr)
            ::FreeAddrInfoW(list);
    }
};

// Splits the time into whole seconds and microseconds: 1500 ms gives tv_sec 1 and tv_usec 500000.
// Negative times become 0.
timeval toTimeval(std::chrono::milliseconds ms)
{
    int64_t const count = std::max<int64_t>(0, ms.count());
    timeval tv;
    // long has 32 bits on Windows, so the seconds are capped well below its limit before the cast.
    tv.tv_sec = long(std::min<int64_t>(count / 1000, 100000000));
    tv.tv_usec = long((count % 1000) * 1000);
    return tv;
}

enum class Wait
{
    read,
    write,
};

// Waits until the socket can be read or written (or has failed); false on a time-out.
bool waitFor(SOCKET sock, Wait what, std::chrono::milliseconds timeout)
{
    // Winsock reports a failed non-blocking connect in the except set, not the write set. Without
    // the second set a refused connection would be waited on until the time-out.
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(sock, &set);
    FD_SET(sock, &errors);
    timeval tv = toTimeval(timeout);
    // Winsock ignores the first argument. The set not asked for is passed as null, so 'set' holds
    // the answer for the one direction wanted.
    int const ready =
        ::select(0, what == Wait::read ? &set : nullptr, what == Wait::write ? &set : nullptr, &errors, &tv);
    return ready > 0 && FD_ISSET(sock, &set) && !FD_ISSET(sock, &errors);
}

bool connectWithin(SOCKET sock, sockaddr const * addr, int len, std::chrono::milliseconds timeout)
{
    if (::connect(sock, addr, len) == 0)
        return true;
    // Winsock's code for a connect that is still under way, where POSIX has EINPROGRESS.
    if (::WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    if (!waitFor(sock, Wait::write, timeout))
        return false;
    int err = 0;
    int errLen = sizeof(err);
    return ::getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &errLen) == 0 && err == 0;
}

}
}

// The mutex lets several threads make the first call at once: one starts Winsock and the others
// wait, then find it started.
void initWinsock()
{
    static std::mutex mutex;
    static bool started = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (started)
        return;
    WSADATA data;
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before
    // Winsock runs.
    int const res = ::WSAStartup(MAKEWORD(2, 2), &data);
    VY_ASSERT_M(res == 0, toStr(res));
    // Set after the check, so that a failed start is not remembered as done.
    started = true;
}

std::vector<TcpAddress> resolveTcpHost(String8 const & host, uint16_t port)
{
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    VY_LOCAL::AddrGuard addrs;
    if (::GetAddrInfoW(toWin(host).c_str(), toWin(toStr(port)).c_str(), &hints, &addrs.list) != 0)
        return {};
    // Copies the addresses out before the guard's destructor frees the system's list.
    return tcpAddresses(addrs.list);
}

bool sendOverTcp(String8 const & host, uint16_t port, std::vector<uint8_t> const & message,
                 std::vector<uint8_t> * reply, TcpOptions const & options)
{
    // Has to come before the look-up and the first socket, since both need Winsock running.
    initWinsock();
    TcpDeadline const deadline(options.timeout);
    std::vector<TcpAddress> const addrs = resolveWithin(options.resolver ? options.resolver : &resolveTcpHost, host,
                                                        port, deadline.within(options.timeout));
    SOCKET connected = INVALID_SOCKET;
    for (size_t ii = 0; ii < addrs.size() && connected == INVALID_SOCKET && !deadline.passed(); ++ii) {
        TcpAddress const & ai = addrs[ii];
        SOCKET const sock = ::socket(ai.family, ai.socketType, ai.protocol);
        VY_ASSERT_M(sock != INVALID_SOCKET, toStr(::WSAGetLastError()));
        VY_LOCAL::SocketGuard guard(sock);
        // Must be set before connect, which would otherwise block for the system's own time
        // instead of connectTimeout. If it fails, the guard closes the socket and the next address
        // is tried.
        u_long nonBlocking = 1;
        if (::ioctlsocket(sock, FIONBIO, &nonBlocking) != 0)
            continue;
        if (VY_LOCAL::connectWithin(sock, reinterpret_cast<sockaddr const *>(ai.address.data()), int(ai.address.size()),
                                    deadline.within(options.connectTimeout))) {
            // From here the socket outlives this pass; the guard is emptied so that it does not
            // close it.
            connected = guard.sock;
            guard.sock = INVALID_SOCKET;
        }
    }
    if (connected == INVALID_SOCKET)
        return false;
    VY_LOCAL::SocketGuard sock(connected);

    size_t sent = 0;
    while (sent < message.size()) {
        if (!VY_LOCAL::waitFor(sock.sock, VY_LOCAL::Wait::write, deadline.within(options.ioTimeout)))
            return false;
        // send takes its length as an int, so a piece is at most 1 << 30 bytes: a message of 3 GiB
        // needs at least three calls.
        int const chunk = int(std::min<size_t>(message.size() - sent, 1 << 30));
        int const got = ::send(sock.sock, reinterpret_cast<char const *>(message.data() + sent), chunk, 0);
        if (got == SOCKET_ERROR) {
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return false;
        }
        // send may take less than offered; the next pass goes on from the first byte not yet
        // taken.
        sent += size_t(got);
    }
    if (::shutdown(sock.sock, SD_SEND) != 0)
        return false;
    // Without a reply to collect, success means the system took all the bytes, not that the peer
    // has read them.
    if (reply == nullptr)
        return true;
    // Cleared only now, so a call that fails before this point leaves the caller's old reply as it
    // was.
    reply->clear();
    char buf[1024];
    while (true) {
        if (!VY_LOCAL::waitFor(sock.sock, VY_LOCAL::Wait::read, deadline.within(options.ioTimeout)))
            return false;
        int const got = ::recv(sock.sock, buf, sizeof(buf), 0);
        if (got == 0)
            return true;
        if (got == SOCKET_ERROR) {
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return false;
        }
        // A reply that would pass maxReply fails the call; the chunk that crosses the limit is not
        // added.
        if (reply->size() + size_t(got) > options.maxReply)
            return false;
        reply->insert(reply->end(), reinterpret_cast<uint8_t *>(buf), reinterpret_cast<uint8_t *>(buf) + got);
    }
}

}
