/*
 * Serves one listener and at most one client, both held in the single server object. Each poll
 * accepts a client when none is connected, drains its socket and gathers the bytes into a line; a
 * line feed hands that line to dispatch, which looks up the command and calls its handler at once.
 * Handlers answer through the reply functions, which end in send_all. A failed send closes the
 * client, so code that runs after a handler must check that there still is one. Nothing is locked,
 * so all calls belong on one thread.
 */
#include "tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "json.h"

namespace {

constexpr size_t CHUNK = 2048;
constexpr size_t ERR_QUOTED = 512;
constexpr size_t ERR_LINE = 600;
// The wrapper takes at most 30 bytes, counting an 11-character id, the comma and the terminator,
// so 64 is enough on top of the members' length.
constexpr size_t OK_EXTRA = 64;
constexpr size_t HELP_SUMMARY = 512;
constexpr int MAX_PORT = 65535;

struct tcp_server {
    int listener = -1;
    int client = -1;
    int port = 0;
    char line[CYC_TCP_LINE];
    size_t length = 0;
    std::vector<cyc_tcp_command> commands;
};

tcp_server server;

void close_client() {
    if (server.client >= 0) close(server.client);
    server.client = -1;
}

bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Waits for room to send until the deadline; false when it passed.
bool wait_writable(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The time left is worked out again after an interrupted poll, so signals cannot stretch
        // the wait. Less than one whole millisecond counts as passed.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{server.client, POLLOUT, 0};
        int ready = poll(&p, 1, int(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// All of the bytes, or the client closed: a peer that is gone (no SIGPIPE),
// an error, or one that took no byte for the whole wait.
bool send_all(const char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        ssize_t n = send(server.client, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline is fixed for the whole line: a partial send moves on in the data but
            // does not extend it.
            if (wait_writable(deadline)) continue;
            std::fputs("[cyc tcp] the client stopped reading; dropped\n", stderr);
        }
        close_client();
        return false;
    }
    return true;
}

// The first row with the name wins, so a later row cannot replace an earlier one. The pointer is
// good only until the table grows.
const cyc_tcp_command* find_command(const char* name) {
    for (const cyc_tcp_command& row : server.commands)
        if (row.name == name) return &row;
    return nullptr;
}

// The command name: the string value of "cmd", else the whole line; at
// most 63 characters either way.
void command_name(const char* line, char* name) {
    if (cyc_json_get_string(line, "cmd", name, CYC_TCP_NAME)) return;
    std::snprintf(name, CYC_TCP_NAME, "%s", line);
}

void dispatch(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n == 0) return;
    char name[CYC_TCP_NAME];
    command_name(line, name);
    int id = 0;
    cyc_json_get_int(line, "id", &id);
    const cyc_tcp_command* row = find_command(name);
    if (row)
        row->handler(id, line);
    else
        cyc_tcp_reply_err(id, "unknown command (try help)");
}

// One received byte; false when the client was closed by a failed send.
bool take_byte(char c) {
    if (c != '\n') {
        if (server.length < CYC_TCP_LINE - 1) server.line[server.length++] = c;
        return true;
    }
    server.line[server.length] = '\0';
    // The handler works on server.line itself, which the next request overwrites, so it must copy
    // any text it wants to keep.
    server.length = 0;
    dispatch(server.line);
    // The handler's reply may have dropped the client; the rest of the received chunk is then not
    // run.
    return server.client >= 0;
}

}  // namespace

void cyc_tcp_add_command(const char* name, const char* summary, cyc_tcp_handler handler) {
    if (server.commands.size() >= CYC_TCP_MAX_COMMANDS || !name || !handler) return;
    server.commands.push_back({name, summary ? summary : "", handler});
}

bool cyc_tcp_listen(int port) {
    if (port < 1 || port > MAX_PORT) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
        !set_nonblocking(fd)) {
        close(fd);
        return false;
    }
    // Stored only after every step has worked, so a failed call leaves the server's state as it
    // was.
    server.listener = fd;
    server.port = port;
    // Checked after the caller's own rows are in, so a help command registered before listening is
    // kept.
    if (!find_command("help")) cyc_tcp_add_command("help", "list the commands", cyc_tcp_help);
    return true;
}

void cyc_tcp_poll() {
    if (server.listener < 0) return;
    if (server.client < 0) {
        int fd = accept4(server.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        server.client = fd;
        // Drops an unfinished line of the previous client, which would otherwise be joined to the
        // new client's first request.
        server.length = 0;
    }
    char chunk[CHUNK];
    for (;;) {
        ssize_t n = recv(server.client, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Zero means the peer closed its side. A last line without its line feed is not run.
        if (n <= 0) {
            close_client();
            return;
        }
        for (ssize_t i = 0; i < n; i++)
            if (!take_byte(chunk[i])) return;
    }
}

void cyc_tcp_close() {
    close_client();
    if (server.listener >= 0) close(server.listener);
    server.listener = -1;
    server.port = 0;
}

int cyc_tcp_port() { return server.listener >= 0 ? server.port : 0; }

void cyc_tcp_send_line(const char* text) {
    if (server.client < 0) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CYC_TCP_SEND_WAIT_MS);
    if (send_all(text, std::strlen(text), deadline)) send_all("\n", 1, deadline);
}

void cyc_tcp_reply_ok(int id, const char* members) {
    // Null and empty differ: an empty string would still add the comma and give invalid JSON, so a
    // caller without members passes null.
    size_t size = (members ? std::strlen(members) : 0) + OK_EXTRA;
    std::unique_ptr<char[]> reply(new (std::nothrow) char[size]);
    if (!reply) return;
    std::snprintf(reply.get(), size, "{\"id\":%d,\"ok\":true%s%s}", id, members ? "," : "", members ? members : "");
    cyc_tcp_send_line(reply.get());
}

void cyc_tcp_reply_err(int id, const char* message) {
    char quoted[ERR_QUOTED];
    cyc_json_quote(message, quoted, sizeof quoted);
    char reply[ERR_LINE];
    std::snprintf(reply, sizeof reply, "{\"id\":%d,\"ok\":false,\"err\":%s}", id, quoted);
    cyc_tcp_send_line(reply);
}

int cyc_tcp_help(int id, const char*) {
    std::string members = "\"commands\":[";
    char summary[HELP_SUMMARY];
    for (const cyc_tcp_command& row : server.commands) {
        cyc_json_quote(row.summary.c_str(), summary, sizeof summary);
        members += &row == &server.commands.front() ? "{\"name\":\"" : ",{\"name\":\"";
        // Names go in unescaped, unlike summaries, so a command name must hold no quotes,
        // backslashes or control characters.
        members += row.name + "\",\"summary\":" + summary + "}";
    }
    members += "]";
    cyc_tcp_reply_ok(id, members.c_str());
    return 0;
}
