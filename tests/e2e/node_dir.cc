// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/node_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Starts programs in a chosen directory, captures what they print, and gives tests the means to
// compare directories and transcripts. RunBuiltKestro only puts the program's path before the
// arguments; RunProgram spawns the child, lets ReadBoth empty its pipes and then collects its
// status. Snapshot turns a directory tree into one string, and MatchesWithClock compares text in
// which dates and times vary. The functions share no state of their own.
extern char** environ;

namespace kestro::e2e {

namespace fs = std::filesystem;

namespace {

// Reads both pipes until both are closed.
void ReadBoth(int outputFd, int errorFd, RunResult& result) {
  // Both pipes are watched together because a child blocked on a full error pipe would never close
  // its output, and reading one pipe to its end first would then hang.
  pollfd ends[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  char buffer[65536];
  for (int open = 2; open > 0;) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // poll skips a negative descriptor and clears its revents, so a pipe already closed is
      // passed over while the other is still read.
      if (ends[k].fd < 0 || ends[k].revents == 0) continue;
      ssize_t got = read(ends[k].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // End of file and a read error both retire this pipe; the loop ends when the second one is
      // retired.
      if (got <= 0) {
        close(ends[k].fd);
        ends[k].fd = -1;
        --open;
      } else {
        into[k]->append(buffer, static_cast<size_t>(got));
      }
    }
  }
}

}  // namespace

RunResult RunProgram(const std::string& directory, const std::vector<std::string>& argv) {
  int outputEnds[2], errorEnds[2];
  if (pipe(outputEnds) != 0 || pipe(errorEnds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errorEnds[1], 2);
  // File actions run in the child in the order they were added, so these closes must follow the
  // dup2 calls that copy the write ends to descriptors 1 and 2.
  for (int fd : {outputEnds[0], outputEnds[1], errorEnds[0], errorEnds[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  // Only the child changes directory; the test process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends must go before reading starts, or the pipes would never
  // report end of file.
  close(outputEnds[1]);
  close(errorEnds[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

  RunResult result;
  // Reading comes before waitpid, since a child with more output than a pipe holds cannot exit
  // until someone reads it.
  ReadBoth(outputEnds[0], errorEnds[0], result);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : ExitOnSignal(WTERMSIG(status));
  return result;
}

RunResult RunBuiltKestro(const NodeDir& node, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {KESTRO_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(node.path(), argv);
}

std::string Snapshot(const std::string& directory) {
  std::ostringstream shot;
  auto describe = [&](const fs::path& path) {
    // symlink_status does not follow links, so a link is recorded as a link, even one whose target
    // is gone.
    fs::file_status status = fs::symlink_status(path);
    shot << fs::relative(path, directory).generic_string() << " " << static_cast<int>(status.type()) << " "
         << static_cast<unsigned>(status.permissions()) << " ";
    if (fs::is_symlink(status)) {
      shot << fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(path, std::ios::binary);
      shot << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    shot << "\n";
  };
  describe(directory);
  std::vector<fs::path> paths;
  for (auto& entry : fs::recursive_directory_iterator(directory)) paths.push_back(entry.path());
  // Directory iteration has no fixed order; without sorting, two snapshots of the same tree could
  // differ.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) describe(path);
  return shot.str();
}

namespace {

// In `shape` a 9 stands for any digit and every other character for itself, so "99:99:99" accepts
// 10:41:25.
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
  // The two positions move separately because a placeholder and its value differ in length: {DATE}
  // takes 6 characters of `expected` and 10 of `actual`, {TIME} 6 and 8.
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
  // Text left over in `actual` is a mismatch too.
  return a == actual.size();
}

}  // namespace kestro::e2e
