#include "e2e/tmux_screen.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace kestro::e2e {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  pclose(pipe);
  return output;
}

// ANSI colour 0..7 back to the PC colour number.
constexpr int PcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ApplySgr(const std::string& parameters, int& colour) {
  size_t at = 0;
  while (at <= parameters.size()) {
    size_t end = parameters.find(';', at);
    if (end == std::string::npos) end = parameters.size();
    int value = end > at ? std::atoi(parameters.substr(at, end - at).c_str()) : 0;
    if (value == 0 || value == 39) colour = 7;
    if (value >= 30 && value <= 37) colour = PcColourOfAnsi[value - 30];
    if (value >= 90 && value <= 97) colour = 8 + PcColourOfAnsi[value - 90];
    at = end + 1;
  }
}

std::vector<ScreenCell> ParseRow(const std::string& line, int& colour) {
  std::vector<ScreenCell> cells;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') ApplySgr(line.substr(i + 2, end - i - 2), colour);
      i = end + 1;
      continue;
    }
    size_t length = 1;
    auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    cells.push_back({line.substr(i, length), colour});
    i += length;
  }
  cells.resize(80);
  return cells;
}

}  // namespace

TmuxScreen::TmuxScreen()
    : socket_("kestro-test-" + std::to_string(getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())),
      statusFile_("/tmp/" + socket_ + ".status") {}

TmuxScreen::~TmuxScreen() {
  std::system(("tmux -L " + socket_ + " kill-server >/dev/null 2>&1").c_str());
  std::remove(statusFile_.c_str());
}

bool TmuxScreen::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

int TmuxScreen::Run(const std::string& directory, const std::string& keys) {
  std::string program = "cd " + Quoted(directory) + " && TERM=xterm " KESTRO_BINARY "; echo $? > " +
                        statusFile_ + "; sleep 600";
  std::string start = "tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 " +
                      Quoted(program);
  if (std::system(start.c_str()) != 0) throw std::runtime_error("tmux did not start");
  if (!keys.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::system(("tmux -L " + socket_ + " send-keys " + Quoted(keys)).c_str());
  }
  for (int tries = 0; tries < 300; ++tries) {
    std::ifstream status(statusFile_);
    int value = -1;
    if (status >> value) return value;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("kestro did not finish under tmux");
}

ScreenRows TmuxScreen::Capture() const {
  std::string text = Output("tmux -L " + socket_ + " capture-pane -p -e -N");
  ScreenRows rows;
  int colour = 7;
  size_t at = 0;
  while (rows.size() < 25 && at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    rows.push_back(ParseRow(text.substr(at, end - at), colour));
    at = end + 1;
  }
  rows.resize(25, std::vector<ScreenCell>(80));
  return rows;
}

std::string TmuxScreen::Title() const {
  std::string title = Output("tmux -L " + socket_ + " display-message -p '#{pane_title}'");
  if (title.ends_with('\n')) title.pop_back();
  return title;
}

std::string TextAt(const ScreenRows& rows, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += rows[row - 1][column - 1].glyph;
  return text;
}

}  // namespace kestro::e2e
