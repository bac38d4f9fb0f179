#include "driver/configuration.h"

#include "dosfs/file_table.h"
#include "runtime/number.h"

namespace kestro {

Configuration LoadConfiguration(FileTable& files) {
  Configuration config;
  Text* lines[] = {&config.netmailDir,    &config.ownZoneText, &config.ownNetText,
                   &config.ownNodeText,   &config.answerSubject, &config.answerFrom,
                   &config.ownNetMatch,   &config.sendDirect,  &config.reserved};
  int number = files.FreeFileNumber();
  files.OpenFile(ConfigurationName, FileMode::ReadText, number);
  for (Text* line : lines) *line = files.ReadLine(number);
  files.CloseFile(number);

  config.ownZone = ToInt16(ParseNumber(config.ownZoneText));
  config.ownNet = ToInt16(ParseNumber(config.ownNetText));
  config.ownNode = ToInt16(ParseNumber(config.ownNodeText));
  return config;
}

}  // namespace kestro
