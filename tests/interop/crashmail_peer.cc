// SPDX-License-Identifier: GPL-2.0-or-later
#include "interop/crashmail_peer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kestro::interop {
namespace {

namespace fs = std::filesystem;

// Runs the external crashmail program against a private directory and hands back what it leaves
// there. The constructor creates the subdirectories and writes the prefs file, and each Scan or
// Toss then starts a process pointed at that file. OutboundFiles returns names relative to the
// directory, the form that ReadPacket and PacketBytes take and NormalFlavourPacketName builds. The
// prefs, the listing, the clearing and the expected names share this constant, so they stay in
// step.
constexpr char OutboundName[] = "outbound";

std::string Prefs(const std::string& dir, const std::string& netmailArea, const FtnAddress& node) {
  std::string own = AddressText(node);
  std::ostringstream prefs;
  prefs << "SYSOP \"Test Sysop\"\n"
        << "LOGFILE \"" << dir << "/crashmail.log\"\n"
        << "LOGLEVEL 6\n"
        << "DUPEFILE \"" << dir << "/crashmail.dupes\" 200\n"
        << "DUPEMODE BAD\n"
        << "DEFAULTZONE " << node.zone << "\n"
        << "INBOUND \"" << dir << "/inbound\"\n"
        << "OUTBOUND \"" << dir << "/" << OutboundName << "\"\n"
        << "TEMPDIR \"" << dir << "/temp\"\n"
        << "CREATEPKTDIR \"" << dir << "/create\"\n"
        << "PACKETDIR \"" << dir << "/" << OutboundName << "\"\n"
        << "STATSFILE \"" << dir << "/crashmail.stats\"\n"
        << "MSG_HIGHWATER\n"
        << "AKA " << own << "\n"
        << "DOMAIN \"FidoNet\"\n"
        // No uplink: every netmail goes straight to its own destination.
        << "ROUTE \"*:*/*.*\" \"*:*/*.*\" " << own << "\n"
        << "NETMAIL \"NETMAIL\" " << own << " MSG \"" << netmailArea << "\"\n"
        << "AREA \"BAD\" " << own << " MSG \"" << dir << "/bad\"\n";
  return prefs.str();
}

std::string Hex(int value, int digits) {
  char text[16];
  // The width is a minimum and the mask keeps the low 16 bits, so 5020 in 4 digits gives 139c and
  // -1 gives ffff.
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value) & 0xFFFFu);
  return text;
}

// Stores the low 16 bits in place, low byte first: 300 becomes 2C 01. Both bytes must already
// exist in the string.
void PutWord(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string CrashmailPeer::Program() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string program = dir + "/crashmail";
    // An empty PATH entry is skipped, as it would turn into /crashmail at the root; the first
    // executable match wins.
    if (!dir.empty() && access(program.c_str(), X_OK) == 0) return program;
  }
  return "";
}

CrashmailPeer::CrashmailPeer(const std::string& netmailArea, const FtnAddress& own) {
  for (const char* sub : {"inbound", "temp", "create", "bad", OutboundName}) dir_.MakeDirectory(sub);
  dir_.Write("crashmail.prefs", Prefs(dir_.path(), netmailArea, own));
}

e2e::RunResult CrashmailPeer::Scan() const {
  return e2e::RunProgram(dir_.path(), {Program(), "SETTINGS", dir_.PathOf("crashmail.prefs"), "SCAN"});
}

e2e::RunResult CrashmailPeer::Toss(const std::string& name, const std::string& packet) const {
  dir_.Write("inbound/" + name, packet);
  return e2e::RunProgram(dir_.path(), {Program(), "SETTINGS", dir_.PathOf("crashmail.prefs"), "TOSS"});
}

std::vector<std::string> CrashmailPeer::OutboundFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    std::string name = fs::relative(entry.path(), dir_.path()).string();
    // A prefix match rather than equality, so that the directories of other zones, such as
    // outbound.003, are listed too.
    if (entry.is_regular_file() && name.rfind(OutboundName, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Packet CrashmailPeer::ReadPacket(const std::string& name) const { return DecodePacket(PacketBytes(name)); }

std::string CrashmailPeer::PacketBytes(const std::string& name) const { return dir_.Read(name); }

std::string CrashmailPeer::OutboundDirectory() const { return dir_.PathOf(OutboundName); }

void CrashmailPeer::ClearOutbound() const {
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().rfind(OutboundName, 0) == 0) fs::remove_all(entry.path());
  }
  // Puts the main directory back, empty, as the constructor made it for the first Scan.
  dir_.MakeDirectory(OutboundName);
}

// The zone is compared with OwnNode, whatever node a peer was set up for. 3:640/12 gives
// outbound.003/0280000c.out, and 2:5020/7.1 gives outbound/139c0007.pnt/00000001.out.
std::string NormalFlavourPacketName(const FtnAddress& destination) {
  std::string name = OutboundName;
  if (destination.zone != OwnNode.zone) (name += '.') += Hex(destination.zone, 3);
  ((name += '/') += Hex(destination.net, 4)) += Hex(destination.node, 4);
  if (destination.point != 0) (name += ".pnt/") += Hex(destination.point, 8);
  return name + ".out";
}

std::string HighWaterMarkMessage(int mark) {
  constexpr size_t ToAt = 36, SubjectAt = 72, DateAt = 144, ReplyToAt = 184, AttributeAt = 186;
  constexpr int PrivateAndSent = 0x0001 | 0x0008;
  // Each replace below swaps out as many bytes as it puts in, which keeps the header at 190 bytes
  // and the later offsets valid; the untouched bytes stay NUL and end the texts.
  std::string bytes(190, '\0');
  bytes.replace(0, 12, "CrashMail II");
  bytes.replace(ToAt, 3, "All");
  bytes.replace(SubjectAt, 14, "HighWater mark");
  bytes.replace(DateAt, 19, "01 Jun 96  00:00:00");
  PutWord(bytes, ReplyToAt, mark);
  PutWord(bytes, AttributeAt, PrivateAndSent);
  return bytes + '\0';  // an empty text
}

}  // namespace kestro::interop
