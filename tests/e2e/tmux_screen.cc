// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/tmux_screen.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace kestro::e2e {
namespace {

// One word for the shell, whatever `text` holds.
std::string Quoted(const std::string& text) {
  // Inside single quotes only the quote itself is special: it closes the string, adds an escaped
  // quote and opens it again, so it's becomes 'it'\''s'. Run relies on this twice, as the quoted
  // directory is quoted again within the whole program.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Returns what the command wrote to standard output. Its exit status is dropped, so a command that
// fails without output gives an empty string.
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

// The state right after a reset. Colour 7 may be set or merely the default, so the two flags
// record whether the terminal's own colours apply.
struct Colours {
  int colour = 7;
  bool defaultForeground = true;
  bool defaultBackground = true;
};

// Applies the numbers of one SGR sequence from left to right, so later ones win: "0;91" resets
// everything, then gives 8 + PcColourOfAnsi[1] = 12. Numbers without a case here, such as 1,
// change nothing.
void ApplySgr(const std::string& parameters, Colours& colours) {
  size_t at = 0;
  while (at <= parameters.size()) {
    size_t end = parameters.find(';', at);
    if (end == std::string::npos) end = parameters.size();
    // An empty parameter counts as 0. The loop condition lets an empty string through once for
    // this, so ESC[m resets.
    int value = end > at ? std::atoi(parameters.substr(at, end - at).c_str()) : 0;
    if (value == 0) colours = Colours{};
    if (value == 39) colours.colour = 7, colours.defaultForeground = true;
    if (value == 49) colours.defaultBackground = true;
    if (value >= 30 && value <= 37) colours.colour = PcColourOfAnsi[value - 30], colours.defaultForeground = false;
    if (value >= 90 && value <= 97) colours.colour = 8 + PcColourOfAnsi[value - 90], colours.defaultForeground = false;
    if (value >= 40 && value <= 47) colours.defaultBackground = false;
    at = end + 1;
  }
}

// Turns one captured line into exactly `columns` cells. `colours` is both input and output: the
// state at the end of a row carries over to the next.
std::vector<ScreenCell> ParseRow(const std::string& line, Colours& colours, int columns) {
  std::vector<ScreenCell> cells;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // The letter ends the sequence. Only 'm' changes the state, others are skipped without
      // making a cell, and a sequence that is never closed drops the rest of the line.
      size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') ApplySgr(line.substr(i + 2, end - i - 2), colours);
      i = end + 1;
      continue;
    }
    size_t length = 1;
    // The lead byte gives the length of the UTF-8 character, so a glyph of several bytes still
    // fills one cell. Unsigned, since a plain char may be negative and fail the comparisons.
    auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    cells.push_back({line.substr(i, length), colours.colour,
                     colours.defaultForeground && colours.defaultBackground});
    i += length;
  }
  // Fills a short line with default blanks and cuts a long one, so callers can index every column.
  cells.resize(static_cast<size_t>(columns));
  return cells;
}

}  // namespace

TmuxScreen::TmuxScreen(int columns, int rows) : columns_(columns), rows_(rows) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestro-tmux-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = pattern;
  socket_ = directory_ + "/socket";
  statusFile_ = directory_ + "/status";
}

TmuxScreen::~TmuxScreen() {
  // Also runs when no server was ever started; the command then just fails, with its output
  // discarded.
  std::system(("tmux -S " + socket_ + " kill-server >/dev/null 2>&1").c_str());
  // A server that was killed leaves its socket file: it goes with the directory.
  std::error_code ignored;
  // The overload with an error code, since a destructor must not throw.
  std::filesystem::remove_all(directory_, ignored);
}

bool TmuxScreen::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

int TmuxScreen::Run(const std::string& directory, const std::string& keys) { return Run(directory, keys, Shell{}); }

// Meant for one call per object: the status file is not cleared first, so a second call could read
// the status of the first.
int TmuxScreen::Run(const std::string& directory, const std::string& keys, const Shell& shell) {
  // The status is saved straight after kestro, before `after` can replace $?. The final sleep
  // keeps the pane open, as tmux would otherwise close the session before Capture reads it.
  std::string program = "cd " + Quoted(directory) + " && " + (shell.before.empty() ? "" : shell.before + "; ") +
                        "TERM=xterm " KESTRO_BINARY " " + shell.arguments + "; echo $? > " + statusFile_ + "; " +
                        (shell.after.empty() ? "" : shell.after + "; ") + "sleep 600";
  // With /dev/null as its configuration, the server does not depend on the user's tmux settings.
  std::string start = "tmux -S " + socket_ + " -f /dev/null new-session -d -x " + std::to_string(columns_) +
                      " -y " + std::to_string(rows_) + " " + Quoted(program);
  if (std::system(start.c_str()) != 0) throw std::runtime_error("tmux did not start");
  if (!keys.empty()) {
    // Nothing signals that the prompt is up, so the keys are sent after a fixed delay.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::system(("tmux -S " + socket_ + " send-keys " + Quoted(keys)).c_str());
  }
  // Polls for about 30 seconds, 300 times 100 ms. The shell creates the file before echo fills it;
  // reading a number fails on an empty file, so that moment counts as not finished.
  for (int tries = 0; tries < 300; ++tries) {
    std::ifstream status(statusFile_);
    int value = -1;
    if (status >> value) {
      // What runs after kestro has a moment to show.
      if (!shell.after.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return value;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("kestro did not finish under tmux");
}

ScreenRows TmuxScreen::Capture() const {
  // -e keeps the colour sequences and -N the trailing blanks, which are cells with colours of
  // their own.
  std::string text = Output("tmux -S " + socket_ + " capture-pane -p -e -N");
  ScreenRows rows;
  // Declared outside the loop so that a colour still in force at a line's end applies to the next
  // row.
  Colours colours;
  size_t at = 0;
  while (rows.size() < static_cast<size_t>(rows_) && at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    rows.push_back(ParseRow(text.substr(at, end - at), colours, columns_));
    at = end + 1;
  }
  // If tmux printed fewer lines, the missing rows become default blanks, so the result has rows_
  // rows in any case.
  rows.resize(static_cast<size_t>(rows_), std::vector<ScreenCell>(static_cast<size_t>(columns_)));
  return rows;
}

std::string TmuxScreen::Title() const {
  std::string title = Output("tmux -L " + socket_ + " display-message -p '#{pane_title}'");
  if (title.ends_with('\n')) title.pop_back();
  return title;
}

// Rows and columns count from 1 and both ends are included; they are not checked against the
// screen's size. The result can have more bytes than columns, and is empty when last is less than
// first.
std::string TextAt(const ScreenRows& rows, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += rows[row - 1][column - 1].glyph;
  return text;
}

}  // namespace kestro::e2e
