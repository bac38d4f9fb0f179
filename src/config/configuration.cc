#include "config/configuration.h"

#include "dosfs/file_table.h"
#include "runtime/number.h"

namespace kestro {
namespace {

// Line `line` read as a number; a failure is located at the step that asked
// for it, so zone, net and node each fail at an address of their own.
int16_t OwnAddressPart(std::string_view text, int line, CallSite where = CallSite::current()) {
  return ConcerningFile(ConfigurationName, line, [&] { return ToInt16(ParseNumber(text, where), where); });
}

}  // namespace

Configuration LoadConfiguration(FileTable& files) {
  Configuration config;
  Text* lines[] = {&config.netmailDir,    &config.ownZoneText, &config.ownNetText,
                   &config.ownNodeText,   &config.answerSubject, &config.answerFrom,
                   &config.ownNetMatch,   &config.sendDirect,  &config.reserved};
  int number = files.FreeFileNumber();
  files.OpenTrustedFile(ConfigurationName, number);
  for (Text* line : lines) *line = files.ReadLine(number);
  files.CloseFile(number);

  config.ownZone = OwnAddressPart(config.ownZoneText, config_line::OwnZone);
  config.ownNet = OwnAddressPart(config.ownNetText, config_line::OwnNet);
  config.ownNode = OwnAddressPart(config.ownNodeText, config_line::OwnNode);
  return config;
}

}  // namespace kestro
