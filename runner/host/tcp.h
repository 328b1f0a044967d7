// The local control port: a TCP server on 127.0.0.1 that takes one client at
// a time, reads newline-ended request lines, runs each request's command
// and answers each with one JSON line. It is non-blocking and polled once
// per pass of the window loop, so every command runs between two frames, on
// the loop's thread.
//
// A request is a JSON object whose member "cmd" names the command (with an
// optional integer "id" and the command's own members), or a bare line that
// is the command name. A reply is {"id":N,"ok":true,...members} or
// {"id":N,"ok":false,"err":"message"}.
//
// A client that stops reading is given a bounded wait for each reply line
// and then dropped, so it never freezes the window; a client that vanishes
// mid-reply is closed without a signal. Either way the server goes on
// listening for the next one.
#pragma once
#include <cstddef>
#include <string>

constexpr size_t CYC_TCP_MAX_COMMANDS = 64;
constexpr size_t CYC_TCP_LINE = 8192;      // a longer request runs on its first 8191 characters
constexpr size_t CYC_TCP_NAME = 64;        // a command name is cut to 63 characters
constexpr int CYC_TCP_SEND_WAIT_MS = 500;  // per reply line, for a client that stops reading

using cyc_tcp_handler = int (*)(int id, const char* line);

struct cyc_tcp_command {
    std::string name;
    std::string summary;
    cyc_tcp_handler handler;
};

// Appends a row; ignored when the table is full. A null summary is "".
void cyc_tcp_add_command(const char* name, const char* summary, cyc_tcp_handler handler);
// Listens on 127.0.0.1:port (1-65535) and appends "help" unless there is
// one; false when the socket, bind or listen fails or the port is out of
// range.
bool cyc_tcp_listen(int port);
// Accepts a waiting client, reads what it sent and runs every whole line.
void cyc_tcp_poll();
// Closes the client and the listener.
void cyc_tcp_close();
// The port while listening, else 0.
int cyc_tcp_port();

// A success with the members (ready-made JSON members, or null for none).
void cyc_tcp_reply_ok(int id, const char* members);
// A failure with the message as a JSON string (cut to 512 characters).
void cyc_tcp_reply_err(int id, const char* message);
// The text and a line feed to the client, if there is one.
void cyc_tcp_send_line(const char* text);

// "help": the table's rows as {"name","summary"} objects.
int cyc_tcp_help(int id, const char* line);
