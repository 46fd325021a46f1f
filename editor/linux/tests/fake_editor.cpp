// A stand-in for the editor process, speaking its protocol without a display, so that the
// plug-in side's tests can make it do what a real one might: answer or not, echo, die, stop
// reading, send hostile bytes. Built under the real one's name into a folder of its own.
//
// Start-up follows the name of the page's folder: "exit-early" exits with 3 before "r",
// "crash-early" kills itself before "r", "silent" never answers nor reads, "noisy" sends
// hostile lines and a page message before "r"; anything else answers "r" at once, with the
// parent's id plus one (4242 for a top-level window).
//
// Once ready, every line from the plug-in comes back as "p m got LINE", except the page
// texts "m fake COMMAND": "say X" sends "p X"; "raw X" writes the bytes X and a line end as
// they are; "args" answers "p m args" and the command line; "exit N"; "kill"; "stop" says
// "p m stopped" and stops reading; "deaf" shuts its reading side, says "p m deaf" and waits. "q" and end of file exit with 0.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/linux/helper_line.h"

namespace {

int socket_fd = -1;
std::string command_line;

void write_all(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(socket_fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) _exit(4);
    done += size_t(n);
  }
}

void send_line(const std::string& text) {
  std::string line(helper_line_escaped_size(text.data(), text.size()), '\0');
  helper_line_escape(line.data(), text.data(), text.size());
  write_all(line + "\n");
}

[[noreturn]] void wait_forever() {
  for (;;) pause();
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void run_command(const std::string& command) {
  if (starts_with(command, "say ")) return send_line("p " + command.substr(4));
  if (starts_with(command, "raw ")) return write_all(command.substr(4) + "\n");
  if (command == "args") return send_line("p m args" + command_line);
  if (starts_with(command, "exit ")) _exit(atoi(command.c_str() + 5));
  if (command == "kill") raise(SIGKILL);
  if (command == "stop") {
    send_line("p m stopped");
    wait_forever();
  }
  if (command == "deaf") {
    shutdown(socket_fd, SHUT_RD);
    send_line("p m deaf");
    wait_forever();
  }
  send_line("p m unknown " + command);
}

void on_line(void*, const char* line, size_t length) {
  const std::string text(line, length);
  if (text == "q") _exit(0);
  if (starts_with(text, "p m fake ")) return run_command(text.substr(9));
  send_line("p m got " + text);
}

void send_noise() {
  write_all("x unknown\n\nr\nr 0\nr 012\nr -5\nr 4294967296\nr 12 13\np m bad\\q escape\n");
  write_all(std::string("p m inner\\0nul\np m \xff\xfe\np b 24 3f800000\n"));
  send_line("p m early");
}

// The mode is the name of the folder that holds the page.
std::string mode_of(const std::string& page) {
  const size_t end = page.rfind('/');
  if (end == std::string::npos || end == 0) return "";
  const size_t begin = page.rfind('/', end - 1);
  return page.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
}

// The design's command line, read strictly: anything else is an error of the plug-in.
bool read_arguments(int argc, char** argv, long* parent, std::string* page) {
  if (argc != 10 || strcmp(argv[1], "--socket") || strcmp(argv[3], "--parent") || strcmp(argv[5], "--page") ||
      strcmp(argv[7], "--size"))
    return false;
  socket_fd = atoi(argv[2]);
  *parent = atol(argv[4]);
  *page = argv[6];
  for (int i = 1; i < argc; ++i) command_line += std::string(" ") + argv[i];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long parent = 0;
  std::string page;
  if (!read_arguments(argc, argv, &parent, &page)) return 2;
  const std::string mode = mode_of(page);
  if (mode == "exit-early") return 3;
  if (mode == "crash-early") raise(SIGKILL);
  if (mode == "silent") wait_forever();
  if (mode == "noisy") send_noise();
  send_line("r " + std::to_string(parent != 0 ? parent + 1 : 4242));
  HelperLineReader reader;
  helper_line_reader_init(&reader, HELPER_LINE_LIMIT);
  char chunk[65536];
  for (;;) {
    ssize_t n = read(socket_fd, chunk, sizeof chunk);
    if (n <= 0) return 0;
    helper_line_reader_feed(&reader, chunk, size_t(n), on_line, nullptr);
  }
}
