// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen_renderer.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kestro {
namespace {

// Unicode code points of the 256 byte values, as the PC shows them.
constexpr std::array<char16_t, 256> GlyphCodePoints = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20-27
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28-2F
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30-37
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38-3F
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40-47
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48-4F
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50-57
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58-5F
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60-67
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68-6F
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70-77
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78-7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0-B7
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8-CF
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0-D7
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8-DF
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0-E7
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8-EF
    0x002D, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0-F7
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// PC colour number 0..7 to ANSI colour number: blue and red, cyan and brown
// swap places.
constexpr std::array<int, 8> AnsiColourOfPc = {0, 4, 2, 6, 1, 5, 3, 7};


void AppendNumber(Text& out, int value) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendUtf8(Text& out, char16_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// A terminal that does not say how big it is gets the model's size.
int VisibleExtent(int terminalExtent, int modelExtent) {
  return terminalExtent > 0 ? std::min(terminalExtent, modelExtent)
                            : modelExtent;
}

}  // namespace

Text Cp850Glyph(unsigned char byte) {
  Text glyph;
  AppendUtf8(glyph, GlyphCodePoints[byte]);
  return glyph;
}

ScreenRenderer::ScreenRenderer(platform::Terminal& terminal)
    : terminal_(terminal) {
  platform::TerminalSize size = terminal.Size();
  terminalRows_ = size.rows;
  terminalColumns_ = size.columns;
  visibleRows_ = VisibleExtent(size.rows, ScreenRows);
  visibleColumns_ = VisibleExtent(size.columns, ScreenColumns);
}

bool ScreenRenderer::DrawIfDue(const ScreenCells& cells,
                               std::chrono::milliseconds now) {
  // After a stop the shell had the terminal: everything is drawn anew.
  if (terminal_.TakeContinued()) {
    anythingShown_ = false;
    terminalAttribute_.reset();
  } else if (lastDraw_ && now - *lastDraw_ < MinDrawInterval) {
    return false;
  }
  Draw(cells, now);
  return true;
}

void ScreenRenderer::Draw(const ScreenCells& cells,
                          std::chrono::milliseconds now) {
  out_.clear();
  if (!anythingShown_) AppendClearBeyondModel();
  for (int row = 1; row <= visibleRows_; ++row) {
    // No run of changed cells is under way at the start of a row.
    int nextColumn = 0;
    for (int column = 1; column <= visibleColumns_; ++column) {
      const Cell& cell = cells[CellIndex(row, column)];
      if (anythingShown_ && cell == shown_[CellIndex(row, column)]) continue;
      if (column != nextColumn) AppendCursorPlace(row, column);
      if (terminalAttribute_ != cell.attribute) AppendAttribute(cell.attribute);
      AppendUtf8(out_, GlyphCodePoints[cell.character]);
      nextColumn = column + 1;
    }
  }
  shown_ = cells;
  anythingShown_ = true;
  lastDraw_ = now;
  if (!out_.empty()) terminal_.Write(out_);
}

void ScreenRenderer::Park(int row, int column, unsigned char attribute) {
  out_.clear();
  AppendCursorPlace(std::min(row, visibleRows_),
                    std::min(column, visibleColumns_));
  AppendAttribute(attribute);
  terminal_.Write(out_);
}

// Row 25 of the screen is never written by a run (printing scrolls rows 1
// to 24), so on a terminal of 25 rows it serves as the line below. A
// terminal with fewer rows shows the screen's last rows cut off: a line end
// makes room below them.
Text ScreenRenderer::LeavingBytes() const {
  bool roomBelow = terminalRows_ > visibleRows_;
  Text bytes = "\x1b[0m\x1b[";
  AppendNumber(bytes, roomBelow ? visibleRows_ + 1 : visibleRows_);
  bytes += ";1H";
  if (!roomBelow && visibleRows_ < ScreenRows) bytes += "\r\n";
  return bytes;
}

void ScreenRenderer::LeaveBelowScreen() {
  terminal_.Write(LeavingBytes());
  terminalAttribute_.reset();
}

// The rest of each model row and every row below the model, erased (EL and
// ED) in the terminal's own colours. Nothing is sent when the terminal is no
// larger than the model, or did not say how large it is.
void ScreenRenderer::AppendClearBeyondModel() {
  bool wider = terminalColumns_ > visibleColumns_;
  bool taller = terminalRows_ > visibleRows_;
  if (!wider && !taller) return;
  AppendResetAttribute();
  for (int row = 1; wider && row <= visibleRows_; ++row) {
    AppendCursorPlace(row, visibleColumns_ + 1);
    out_ += "\x1b[K";
  }
  if (taller) {
    AppendCursorPlace(visibleRows_ + 1, 1);
    out_ += "\x1b[J";
  }
}

// SGR 0: the terminal's default colours.
void ScreenRenderer::AppendResetAttribute() {
  out_ += "\x1b[0m";
  terminalAttribute_.reset();
}

// CUP: ESC [ row ; column H.
void ScreenRenderer::AppendCursorPlace(int row, int column) {
  out_ += "\x1b[";
  AppendNumber(out_, row);
  out_ += ';';
  AppendNumber(out_, column);
  out_ += 'H';
}

// SGR from a reset, so that nothing of the previous colours lingers:
// ESC [ 0 ; (5 ;) foreground ; background m.
void ScreenRenderer::AppendAttribute(unsigned char attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  out_ += "\x1b[0;";
  if (attribute & BlinkBit) out_ += "5;";
  AppendNumber(out_, foreground < 8 ? 30 + AnsiColourOfPc[foreground]
                                    : 90 + AnsiColourOfPc[foreground - 8]);
  out_ += ';';
  AppendNumber(out_, 40 + AnsiColourOfPc[background]);
  out_ += 'm';
  terminalAttribute_ = attribute;
}

}  // namespace kestro
