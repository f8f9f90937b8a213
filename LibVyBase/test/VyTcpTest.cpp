// The TCP client against a listener on the loopback interface of the test itself:
// whole messages, replies, the reply bound, time-outs, and the socket closed on every
// path. Winsock under Wine, POSIX sockets natively. Nothing leaves the machine.
#include "platform/VyTcp.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SockT = SOCKET;
SockT const badSock = INVALID_SOCKET;
void closeSock(SockT ss) { closesocket(ss); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using SockT = int;
SockT const badSock = -1;
void closeSock(SockT ss) { close(ss); }
#endif

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Bytes = std::vector<uint8_t>;

// A socket listening on 127.0.0.1 at a port of the system's choice, with the backlog.
SockT listenOnLoopback(int backlog, uint16_t & port)
{
    initWinsock();
    SockT const sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(sock, badSock);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    EXPECT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(::listen(sock, backlog), 0);
    socklen_t len = sizeof(addr);
    ::getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &len);
    port = ntohs(addr.sin_port);
    return sock;
}

// Accepts one connection on 127.0.0.1 and runs 'serve' on it in a thread of its own.
class Listener
{
public:
    explicit Listener(std::function<void(SockT)> serve)
    {
        m_sock = listenOnLoopback(4, m_port);
        m_thread = std::thread([this, serve]() {
            SockT const conn = ::accept(m_sock, nullptr, nullptr);
            m_accepted = true;
            if (conn == badSock)
                return;
                // A test that goes wrong fails on this time-out rather than hanging.
#ifdef _WIN32
            DWORD const ms = 5000;
            ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char const *>(&ms), sizeof(ms));
#else
            timeval tv{5, 0};
            ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
#endif
            serve(conn);
            closeSock(conn);
        });
    }
    ~Listener()
    {
        // A connection the client already made is served before the listener goes.
        auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_accepted && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Wakes a thread still waiting in accept (close alone does not on Linux).
#ifdef _WIN32
        ::shutdown(m_sock, SD_BOTH);
#else
        ::shutdown(m_sock, SHUT_RDWR);
#endif
        closeSock(m_sock);
        if (m_thread.joinable())
            m_thread.join();
    }
    uint16_t port() const { return m_port; }

private:
    SockT m_sock = badSock;
    uint16_t m_port = 0;
    std::atomic<bool> m_accepted{false};
    std::thread m_thread;
};

// Reads until the peer closes its sending side; false when the connection failed.
bool readAll(SockT conn, Bytes & out)
{
    char buf[65536];
    while (true) {
        int const got = int(::recv(conn, buf, sizeof(buf), 0));
        if (got == 0)
            return true;
        if (got < 0)
            return false;
        out.insert(out.end(), buf, buf + got);
    }
}

void sendAll(SockT conn, Bytes const & bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        int const got =
            int(::send(conn, reinterpret_cast<char const *>(bytes.data() + sent), int(bytes.size() - sent), 0));
        if (got <= 0)
            return;
        sent += size_t(got);
    }
}

// Whether the peer has closed its socket: a send after the peer closed is answered
// with a reset, so the second of two sends fails.
bool peerClosed(SockT conn)
{
#ifdef _WIN32
    int const flags = 0;
#else
    int const flags = MSG_NOSIGNAL;
#endif
    char const byte = 'x';
    ::send(conn, &byte, 1, flags);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ::send(conn, &byte, 1, flags) < 0;
}

Bytes pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t ii = 0; ii < size; ++ii)
        bytes[ii] = uint8_t(ii * 131 + ii / 977);
    return bytes;
}

// A listening socket on 127.0.0.1 that never accepts: connections complete into its queue
// and are never answered. With 'fill' its queue is filled first (backlog 0 holds one
// connection), so that a further connect is never completed: the system drops the request.
class SilentListener
{
public:
    explicit SilentListener(bool fill)
    {
        m_sock = listenOnLoopback(fill ? 0 : 4, m_port);
        if (!fill)
            return;
        // Connections left in the queue stay there after the client closes its end.
        TcpOptions opts;
        opts.connectTimeout = std::chrono::milliseconds(300);
        int made = 0;
        while (made < 16 && sendOverTcp("127.0.0.1", m_port, {}, nullptr, opts))
            ++made;
        EXPECT_LT(made, 16) << "the listener's queue does not fill";
    }
    ~SilentListener() { closeSock(m_sock); }
    SilentListener(SilentListener const &) = delete;
    SilentListener & operator=(SilentListener const &) = delete;
    uint16_t port() const { return m_port; }

private:
    SockT m_sock = badSock;
    uint16_t m_port = 0;
};

// A resolver that does not answer until released (or for 10 s): a name server that never
// replies. It owns what it touches, as a resolver must.
struct HangingResolver
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool released = false, returned = false;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    TcpResolver resolver() const
    {
        return [gate = gate](String8 const &, uint16_t) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->cond.wait_for(lock, std::chrono::seconds(10), [&gate]() { return gate->released; });
            gate->returned = true;
            gate->cond.notify_all();
            return std::vector<TcpAddress>{};
        };
    }
    // Lets the look-up return and waits until it has.
    void release() const
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->released = true;
        gate->cond.notify_all();
        gate->cond.wait_for(lock, std::chrono::seconds(10), [this]() { return gate->returned; });
    }
};

TcpOptions quick()
{
    TcpOptions opts;
    opts.connectTimeout = std::chrono::milliseconds(3000);
    opts.ioTimeout = std::chrono::milliseconds(300);
    return opts;
}

}
}

TEST(Tcp, WholeMessageAndReply)
{
    // Large enough to take many partial sends.
    VY_LOCAL::Bytes const message = VY_LOCAL::pattern(3 * 1024 * 1024 + 17);
    VY_LOCAL::Bytes received;
    {
        VY_LOCAL::Listener listener([&](SockT conn) {
            if (VY_LOCAL::readAll(conn, received))
                VY_LOCAL::sendAll(conn, VY_LOCAL::pattern(5000));
        });
        VY_LOCAL::Bytes reply;
        // A transfer of megabytes may stall for longer than the quick timeout while other
        // tests load the machine: this test is about whole messages, not timeouts.
        TcpOptions opts = VY_LOCAL::quick();
        opts.ioTimeout = std::chrono::milliseconds(10000);
        EXPECT_TRUE(sendOverTcp("127.0.0.1", listener.port(), message, &reply, opts));
        EXPECT_EQ(reply, VY_LOCAL::pattern(5000));
    }
    EXPECT_EQ(received, message);
}

TEST(Tcp, NoReplyWantedAndPeerClosingWithoutAnswer)
{
    VY_LOCAL::Bytes received;
    {
        VY_LOCAL::Listener listener([&](SockT conn) { VY_LOCAL::readAll(conn, received); });
        EXPECT_TRUE(sendOverTcp("localhost", listener.port(), VY_LOCAL::pattern(100), nullptr, VY_LOCAL::quick()));
    }
    EXPECT_EQ(received, VY_LOCAL::pattern(100));
    {
        VY_LOCAL::Listener listener([&](SockT conn) { VY_LOCAL::readAll(conn, received); });
        VY_LOCAL::Bytes reply = VY_LOCAL::pattern(3);
        EXPECT_TRUE(sendOverTcp("127.0.0.1", listener.port(), VY_LOCAL::pattern(10), &reply, VY_LOCAL::quick()));
        EXPECT_TRUE(reply.empty());
    }
}

TEST(Tcp, BoundedReplyAndTimeOutsCloseTheSocket)
{
    // A reply longer than the bound fails; the client's socket is closed at once (the
    // listener's read ends well before its 5-second time-out).
    std::atomic<bool> closedByClient{false};
    {
        VY_LOCAL::Listener listener([&](SockT conn) {
            VY_LOCAL::Bytes in;
            VY_LOCAL::readAll(conn, in);
            VY_LOCAL::sendAll(conn, VY_LOCAL::pattern(64 * 1024));
            auto const start = std::chrono::steady_clock::now();
            VY_LOCAL::Bytes rest;
            VY_LOCAL::readAll(conn, rest);
            closedByClient = std::chrono::steady_clock::now() - start < std::chrono::seconds(4);
        });
        TcpOptions opts = VY_LOCAL::quick();
        opts.maxReply = 1000;
        VY_LOCAL::Bytes reply;
        EXPECT_FALSE(sendOverTcp("127.0.0.1", listener.port(), VY_LOCAL::pattern(10), &reply, opts));
    }
    EXPECT_TRUE(closedByClient);

    // A peer that never answers: the receive times out, and the peer then sees the close.
    std::atomic<bool> sawEnd{false}, clientDone{false};
    {
        VY_LOCAL::Listener listener([&](SockT conn) {
            VY_LOCAL::Bytes in;
            VY_LOCAL::readAll(conn, in);
            while (!clientDone)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawEnd = VY_LOCAL::peerClosed(conn);
        });
        VY_LOCAL::Bytes reply;
        auto const start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sendOverTcp("127.0.0.1", listener.port(), VY_LOCAL::pattern(10), &reply, VY_LOCAL::quick()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        clientDone = true;
    }
    EXPECT_TRUE(sawEnd);

    // A peer that never reads: the send times out rather than blocking for ever.
    {
        std::atomic<bool> release{false};
        VY_LOCAL::Listener listener([&](SockT) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        EXPECT_FALSE(
            sendOverTcp("127.0.0.1", listener.port(), VY_LOCAL::pattern(64 * 1024 * 1024), nullptr, VY_LOCAL::quick()));
        release = true;
    }
}

TEST(Tcp, NobodyListening)
{
    uint16_t port = 0;
    {
        VY_LOCAL::Listener probe([](SockT) {});
        port = probe.port();
        // Connect once so the probe's thread ends; then the port is closed.
        sendOverTcp("127.0.0.1", port, {}, nullptr, VY_LOCAL::quick());
    }
    EXPECT_FALSE(sendOverTcp("127.0.0.1", port, VY_LOCAL::pattern(10), nullptr, VY_LOCAL::quick()));
}

// One time limit covers the whole call, whatever holds it up: a name server that never
// answers, several addresses that each never complete a connect (each within its own
// connect limit), a peer that never answers. The abandoned look-up finishes later on its
// own without touching the finished call.
TEST(Tcp, OneTimeLimitForTheWholeCall)
{
    VY_LOCAL::SilentListener const full(true), mute(false);
    VY_LOCAL::HangingResolver const hanging;
    std::vector<TcpAddress> const fullAddr = resolveTcpHost("127.0.0.1", full.port());
    ASSERT_FALSE(fullAddr.empty());
    struct Case
    {
        char const * what;
        TcpResolver resolver;
        uint16_t port;
        bool wantReply;
    };
    std::vector<Case> const cases{{"name server never answers", hanging.resolver(), 9, false},
                                  {"three addresses never connect",
                                   [fullAddr](String8 const &, uint16_t) {
                                       return std::vector<TcpAddress>{fullAddr[0], fullAddr[0], fullAddr[0]};
                                   },
                                   full.port(), false},
                                  {"peer never answers", TcpResolver(), mute.port(), true}};
    for (Case const & c : cases) {
        TcpOptions opts;
        opts.timeout = std::chrono::milliseconds(1000);
        opts.connectTimeout = std::chrono::milliseconds(3000);
        opts.ioTimeout = std::chrono::milliseconds(8000);
        opts.resolver = c.resolver;
        VY_LOCAL::Bytes reply;
        auto const start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sendOverTcp("127.0.0.1", c.port, VY_LOCAL::pattern(10), c.wantReply ? &reply : nullptr, opts))
            << c.what;
        auto const took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(took.count(), 900) << c.what;
        EXPECT_LT(took.count(), 2500) << c.what;
    }
    hanging.release();
}
