// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/configuration.h"

#include "dosfs/file_table.h"
#include "runtime/number.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step LoadConfigurationFreeFileNumber{0xF50A, 0x0016, "reading the configuration"};
constexpr Step LoadConfigurationOpenFile{0xF50A, 0x0017, "reading the configuration"};
constexpr Step LoadConfigurationReadLine{0xF50A, 0x0018, "reading the configuration"};
constexpr Step LoadConfigurationOwnZone{0xF50A, 0x001B, "reading the configuration"};
constexpr Step LoadConfigurationOwnNet{0xF50A, 0x001C, "reading the configuration"};
constexpr Step LoadConfigurationOwnNode{0xF50A, 0x001D, "reading the configuration"};
}  // namespace steps

// Line `line` read as a number; a failure is located at the step that asked
// for it, so zone, net and node each fail at an address of their own.
int16_t OwnAddressPart(std::string_view text, int line, Step where = {}) {
  return ConcerningFile(ConfigurationName, line, [&] { return ToInt16(ParseNumber(text, where), where); });
}

}  // namespace

Configuration LoadConfiguration(FileTable& files) {
  Configuration config;
  Text* lines[] = {&config.netmailDir,    &config.ownZoneText, &config.ownNetText,
                   &config.ownNodeText,   &config.answerSubject, &config.answerFrom,
                   &config.ownNetMatch,   &config.sendDirect,  &config.reserved};
  int number = files.FreeFileNumber(steps::LoadConfigurationFreeFileNumber);
  files.OpenTrustedFile(ConfigurationName, number, steps::LoadConfigurationOpenFile);
  for (Text* line : lines) *line = files.ReadLine(number, steps::LoadConfigurationReadLine);
  files.CloseFile(number);

  config.ownZone = OwnAddressPart(config.ownZoneText, config_line::OwnZone, steps::LoadConfigurationOwnZone);
  config.ownNet = OwnAddressPart(config.ownNetText, config_line::OwnNet, steps::LoadConfigurationOwnNet);
  config.ownNode = OwnAddressPart(config.ownNodeText, config_line::OwnNode, steps::LoadConfigurationOwnNode);
  return config;
}

}  // namespace kestro
