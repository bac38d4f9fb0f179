#include "runtime/failure.h"

#include <cstdio>

namespace kestro {
namespace {

// FNV-1a over the file name: stable across builds of the same source tree, so
// a failure line names the same address every time.
uint16_t SegmentOf(std::string_view file) {
  uint32_t hash = 2166136261u;
  for (char c : file) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return static_cast<uint16_t>(hash ^ (hash >> 16));
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsIdentifierByte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

uint16_t AddressSegmentOf(std::string_view path) { return SegmentOf(BaseName(path)); }

// "kestro::Text kestro::{anonymous}::AnswerBody(kestro::FileTable&)", and a
// lambda inside it ("...AnswerBody(kestro::FileTable&)::<lambda()>"), both
// give "AnswerBody".
std::string_view BareFunctionName(std::string_view function) {
  size_t end = function.find('(');
  if (end == std::string_view::npos) end = function.size();
  size_t start = end;
  while (start > 0 && IsIdentifierByte(function[start - 1])) --start;
  return function.substr(start, end - start);
}

std::string Failure::Line() const {
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", segment, offset);
  std::string moduleName = module == Module::Fido ? "FIDO    " : "KESTRO  ";
  return message + " in module " + moduleName + " at address " + address;
}

void Failure::LocateAt(std::source_location where) {
  segment = AddressSegmentOf(where.file_name());
  offset = static_cast<uint16_t>(where.line());
  function = where.function_name();
}

void StopWithFailure(std::string_view message, std::source_location where) {
  Failure failure;
  failure.message = std::string(message);
  failure.LocateAt(where);
  throw failure;
}

}  // namespace kestro
