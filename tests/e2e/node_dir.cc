#include "e2e/node_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kestro::e2e {

namespace fs = std::filesystem;

RunResult RunProgram(const std::string& directory, const std::vector<std::string>& argv) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

  RunResult result;
  char buffer[65536];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunKestro(const NodeDir& node) { return RunProgram(node.path(), {KESTRO_BINARY}); }

std::string CrLf(const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& line : lines) joined += line + "\r\n";
  return joined;
}

namespace {

bool DigitsAt(std::string_view text, size_t at, std::string_view shape) {
  if (at + shape.size() > text.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool wantDigit = shape[i] == '9';
    unsigned char c = static_cast<unsigned char>(text[at + i]);
    if (wantDigit ? !std::isdigit(c) : c != static_cast<unsigned char>(shape[i])) return false;
  }
  return true;
}

}  // namespace

bool MatchesWithClock(std::string_view expected, std::string_view actual) {
  size_t e = 0, a = 0;
  while (e < expected.size()) {
    if (expected.substr(e, 6) == "{DATE}") {
      if (!DigitsAt(actual, a, "99-99-9999")) return false;
      e += 6, a += 10;
    } else if (expected.substr(e, 6) == "{TIME}") {
      if (!DigitsAt(actual, a, "99:99:99")) return false;
      e += 6, a += 8;
    } else {
      if (a >= actual.size() || actual[a] != expected[e]) return false;
      ++e, ++a;
    }
  }
  return a == actual.size();
}

}  // namespace kestro::e2e
