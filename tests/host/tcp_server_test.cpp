// The server in-process, as a game mod's commands meet it: the table keeps
// 64 rows in registration order, a "help" of one's own stays, and a reply
// reaches the client only when one is connected.
#include "host/tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? fd : -1;
}

// Polls until a whole reply line arrived (or a second passed).
std::string exchange(int fd, const std::string& request) {
    send(fd, request.data(), request.size(), 0);
    std::string reply;
    for (int i = 0; i < 1000 && reply.find('\n') == std::string::npos; i++) {
        cyc_tcp_poll();
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0)
            reply.append(chunk, size_t(n));
        else
            usleep(1000);
    }
    return reply;
}

int own_help(int id, const char*) {
    cyc_tcp_reply_ok(id, "\"own\":true");
    return 0;
}

int echo(int id, const char* line) {
    cyc_tcp_reply_err(id, line);
    return 0;
}

TEST(TcpServer, TableOfSixtyFourAndHelpOfOnesOwn) {
    EXPECT_FALSE(cyc_tcp_listen(0));
    EXPECT_FALSE(cyc_tcp_listen(65536));
    cyc_tcp_add_command("echo", nullptr, echo);
    cyc_tcp_add_command("help", "mine", own_help);
    for (int i = 0; i < 70; i++) cyc_tcp_add_command(("extra" + std::to_string(i)).c_str(), "x", echo);
    int port = free_port();
    ASSERT_TRUE(cyc_tcp_listen(port));
    EXPECT_EQ(port, cyc_tcp_port());
    cyc_tcp_send_line("nobody hears this");  // no client yet: nothing happens
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ("{\"id\":3,\"ok\":true,\"own\":true}\n", exchange(fd, "{\"cmd\":\"help\",\"id\":3}\n"));
    // The message arrives escaped: quotation marks, a backslash, a control character.
    EXPECT_EQ(R"({"id":0,"ok":false,"err":"{\"cmd\":\"echo\",\"b\":\"\\\\\"}\u0001"})"
              "\n",
              exchange(fd, R"({"cmd":"echo","b":"\\"})" "\x01\n"));
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"extra61\"}\n", exchange(fd, "extra61\n"));  // the 64th row
    EXPECT_EQ("{\"id\":0,\"ok\":false,\"err\":\"unknown command (try help)\"}\n", exchange(fd, "extra62\n"));
    close(fd);
    cyc_tcp_close();
    EXPECT_EQ(0, cyc_tcp_port());
}

}  // namespace
