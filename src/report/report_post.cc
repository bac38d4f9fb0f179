// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report_post.h"

namespace kestro {

StoredMessage ReportMessage(const ReportPost& post, std::string_view report) {
  StoredMessage message;
  message.netmailDir = post.area;
  for (size_t start = 0; start < report.size();) {
    size_t end = report.find('\n', start);
    if (end == std::string_view::npos) end = report.size();
    message.body.append(report.substr(start, end - start)).append("\r\n");
    start = end + 1;
  }
  message.fromName = post.fromName;
  message.toName = post.toName;
  message.subject = post.subject;
  message.destination = post.node;
  message.origin = post.node;
  message.attribute = ReportAttribute;
  // FLAGS with no flag, as an answer not sent direct has it.
  message.flagsText.assign(1, ' ');
  return message;
}

}  // namespace kestro
