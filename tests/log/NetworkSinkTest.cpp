// TCP and UDP sinks, on the loopback interface only.

#include "LogTestSupport.h"
#include "../WaitBound.h"

#include "log/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to 127.0.0.1 on an ephemeral port.
class LoopbackSocket {
public:
    // Port 0 lets the kernel pick a free port, which getsockname reads back. If socket or bind
    // fails the port stays 0, and the tests reject that before they use the socket.
    explicit LoopbackSocket(int type)
    {
        m_fd = ::socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            socklen_t length = sizeof address;
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
            m_port = ntohs(address.sin_port);
        }
    }
    ~LoopbackSocket() { close(); }
    // Resets the descriptor to -1, so a second call, such as the one from the destructor, closes
    // nothing.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int fd() const { return m_fd; }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Reads what arrives, up to the first line feed.
std::string readLine(int fd)
{
    // Waits up to WaitBound::kMs for each chunk. It stops after the first read that brings a line
    // feed, on a timeout, or when the peer closes, and returns whatever arrived. For UDP each recv
    // takes one whole datagram.
    std::string text;
    char buffer[4096];
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, WaitBound::kMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

class NetworkSinkTest : public ::testing::Test {
protected:
    void SetUp() override { Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Info)); }
    logtest::LogStateGuard state;
};

TEST_F(NetworkSinkTest, TcpSinkConnectsAtConfigurationAndSendsLines)
{
    // Listening starts before configure because the TCP sink connects during configuration.
    LoopbackSocket server(SOCK_STREAM);
    ASSERT_GT(server.port(), 0);
    ASSERT_EQ(::listen(server.fd(), 1), 0);

    Log::Configuration configuration;
    configuration.appName = "KstNUC";
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::TCP);
    configuration.tcpAddress = "127.0.0.1";
    configuration.tcpPort = server.port();
    configuration.tcpFormat = Log::Format::CRV_Default;
    ASSERT_TRUE(Log::configure(configuration));

    // accept succeeds before any record is sent, which shows that configure itself made the
    // connection.
    const int client = ::accept(server.fd(), nullptr, nullptr);  // connected before any record
    ASSERT_GE(client, 0);
    Log::Message("Net", Log::Level::Warning)("Key", "v")("over tcp");
    const std::string line = readLine(client);
    ::close(client);
    // A CRV_Default line has a one-letter level, the app and the component joined by a slash, and
    // the text followed by its fields in brackets.
    EXPECT_NE(line.find("[W]"), std::string::npos) << line;
    EXPECT_NE(line.find("[KstNUC/Net]"), std::string::npos) << line;
    EXPECT_NE(line.find("over tcp [Key=v]\n"), std::string::npos) << line;
}

TEST_F(NetworkSinkTest, RefusedTcpPortFailsAndKeepsThePreviousLogger)
{
    int port;
    {
        // The socket is bound but never listens, and it is closed when this block ends, so a
        // connection to its port is refused.
        LoopbackSocket closed(SOCK_STREAM);  // bound, never listening, then closed
        port = closed.port();
    }
    // A capture logger is installed first so there is a known default logger to compare against
    // after the failed configure.
    logtest::installCapture();
    const auto logger = spdlog::default_logger();
    logtest::ErrorLines errors;
    Log::Configuration configuration;
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::TCP);
    configuration.tcpAddress = "127.0.0.1";
    configuration.tcpPort = port;
    configuration.tcpFormat = Log::Format::CRV_Default;
    EXPECT_FALSE(Log::configure(configuration));
    ASSERT_EQ(errors.lines().size(), 1u);
    // rfind at position 0 is a starts-with test on the single error line.
    EXPECT_EQ(errors.lines()[0].rfind("Exception during log configuration: ", 0), 0u);
    // After the failure the default logger is still the same object as before.
    EXPECT_EQ(spdlog::default_logger(), logger);
}

TEST_F(NetworkSinkTest, UdpSinkSendsOneDatagramPerRecord)
{
    // UDP needs no listen, because the sink sends straight to the bound port.
    LoopbackSocket server(SOCK_DGRAM);
    ASSERT_GT(server.port(), 0);
    Log::Configuration configuration;
    configuration.appName = "KstNUC";
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::UDP);
    configuration.udpAddress = "127.0.0.1";
    configuration.udpPort = server.port();
    configuration.udpFormat = Log::Format::CRV_Default;
    ASSERT_TRUE(Log::configure(configuration));

    Log::Message("Net", Log::Level::Error)("over udp");
    // Each record is one datagram, read whole by a single recv.
    const std::string datagram = readLine(server.fd());
    EXPECT_NE(datagram.find("[E]"), std::string::npos) << datagram;
    EXPECT_NE(datagram.find("over udp\n"), std::string::npos) << datagram;
}

TEST_F(NetworkSinkTest, UdpSinkRefusesAHostName)
{
    logtest::installCapture();
    const auto logger = spdlog::default_logger();
    logtest::ErrorLines errors;
    Log::Configuration configuration;
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::UDP);
    // A host name is not taken as a UDP address, so configure fails with one error line and the
    // old logger stays.
    configuration.udpAddress = "localhost";
    configuration.udpPort = 9;
    configuration.udpFormat = Log::Format::CRV_Default;
    EXPECT_FALSE(Log::configure(configuration));
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(errors.lines()[0].rfind("Exception during log configuration: ", 0), 0u) << errors.lines()[0];
    EXPECT_EQ(spdlog::default_logger(), logger);
}

}  // namespace
