// The TCP client on POSIX sockets: non-blocking sockets waited on with poll.

#include "platform/VyTcp.hpp"

#include "core/VyException.hpp"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Owns one descriptor, with -1 meaning none. Copying is off because two owners would close the
// same number twice, and by the second close it could belong to another file.
struct SocketGuard
{
    int fd = -1;
    explicit SocketGuard(int sock) : fd(sock) {}
    ~SocketGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
    SocketGuard(SocketGuard const &) = delete;
    SocketGuard & operator=(SocketGuard const &) = delete;
};

struct AddrGuard
{
    addrinfo * list = nullptr;
    ~AddrGuard()
    {
        if (list != nullptr)
            ::freeaddrinfo(list);
    }
};

int timeoutMs(std::chrono::milliseconds ms)
{
    // poll takes a negative time-out as a wait without end, so the floor is 0; the cap keeps the
    // narrowing to int from overflowing.
    return int(std::max<int64_t>(0, std::min<int64_t>(ms.count(), INT32_MAX)));
}

// Waits for the events; false on a time-out or an error.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd pfd{fd, events, 0};
    while (true) {
        int const ready = ::poll(&pfd, 1, timeoutMs(timeout));
        if (ready < 0 && errno == EINTR)
            continue;
        // POLLHUP counts as ready although it was not asked for, so the caller goes on to recv or
        // SO_ERROR and learns the outcome there.
        return ready > 0 && (pfd.revents & (events | POLLHUP)) != 0;
    }
}

bool connectWithin(int fd, sockaddr const * addr, socklen_t len, std::chrono::milliseconds timeout)
{
    if (::connect(fd, addr, len) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    if (!waitFor(fd, POLLOUT, timeout))
        return false;
    // Writable means the attempt is over, not that it worked: SO_ERROR gives 0 for a connection,
    // or the cause, such as ECONNREFUSED.
    int err = 0;
    socklen_t errLen = sizeof(err);
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
}

}
}

void initWinsock() {}

std::vector<TcpAddress> resolveTcpHost(String8 const & host, uint16_t port)
{
    // getaddrinfo wants the unused hint fields zero, hence the braces.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    VY_LOCAL::AddrGuard addrs;
    if (::getaddrinfo(host.c_str(), toStr(port).c_str(), &hints, &addrs.list) != 0)
        return {};
    return tcpAddresses(addrs.list);
}

bool sendOverTcp(String8 const & host, uint16_t port, std::vector<uint8_t> const & message,
                 std::vector<uint8_t> * reply, TcpOptions const & options)
{
    TcpDeadline const deadline(options.timeout);
    std::vector<TcpAddress> const addrs = resolveWithin(options.resolver ? options.resolver : &resolveTcpHost, host,
                                                        port, deadline.within(options.timeout));
    int connected = -1;
    // Addresses are tried in turn until one connects or the budget is spent. With a connectTimeout
    // of 5 s and 2 s left, an attempt gets 2 s.
    for (size_t ii = 0; ii < addrs.size() && connected < 0 && !deadline.passed(); ++ii) {
        TcpAddress const & ai = addrs[ii];
        int const fd = ::socket(ai.family, ai.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.protocol);
        VY_ASSERT_M(fd >= 0, toStr(errno));
        VY_LOCAL::SocketGuard guard(fd);
        if (VY_LOCAL::connectWithin(fd, reinterpret_cast<sockaddr const *>(ai.address.data()),
                                    socklen_t(ai.address.size()), deadline.within(options.connectTimeout))) {
            // Takes the socket out of the guard, which would otherwise close it at the end of this
            // pass, as it does after a failed attempt.
            connected = guard.fd;
            guard.fd = -1;
        }
    }
    if (connected < 0)
        return false;
    VY_LOCAL::SocketGuard sock(connected);

    size_t sent = 0;
    while (sent < message.size()) {
        if (!VY_LOCAL::waitFor(sock.fd, POLLOUT, deadline.within(options.ioTimeout)))
            return false;
        // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error; without it
        // SIGPIPE would by default end the process.
        ssize_t const got = ::send(sock.fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        sent += size_t(got);
    }
    // Closes the sending half only, so the peer sees the end of the message while its reply can
    // still come in.
    if (::shutdown(sock.fd, SHUT_WR) != 0)
        return false;
    if (reply == nullptr)
        return true;
    reply->clear();
    uint8_t buf[1024];
    while (true) {
        if (!VY_LOCAL::waitFor(sock.fd, POLLIN, deadline.within(options.ioTimeout)))
            return false;
        ssize_t const got = ::recv(sock.fd, buf, sizeof(buf), 0);
        // The peer closing its side is what ends a reply; a time-out before that fails the call,
        // with the bytes so far left in reply.
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        // Checked before the insert, so reply stays within maxReply. With a limit of 2000, chunks
        // of 1024 and 976 fit and one byte more fails.
        if (reply->size() + size_t(got) > options.maxReply)
            return false;
        reply->insert(reply->end(), buf, buf + got);
    }
}

}
