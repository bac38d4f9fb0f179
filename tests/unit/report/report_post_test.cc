// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report_post.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Turns a report text and its posting details into a stored message, and checks that each LF
// becomes CR LF, that the empty line survives, and that the one address given serves as both
// destination and origin.
TEST(ReportPost, TheReportBecomesAMessageFromTheNodeToItself) {
  ReportPost post{"/var/spool/ftn/stats", "All", "Op Sysop", "File requests 2026-12-20 to 2026-12-26",
                  {2, 250, 1, 0}};
  StoredMessage message = ReportMessage(post, "line one\n\nline three\n");
  EXPECT_EQ(message.body, "line one\r\n\r\nline three\r\n");
  EXPECT_EQ(message.netmailDir, "/var/spool/ftn/stats");
  EXPECT_EQ(message.toName, "All");
  EXPECT_EQ(message.fromName, "Op Sysop");
  EXPECT_EQ(message.destination.net, 250);
  EXPECT_EQ(message.origin.node, 1);
  EXPECT_EQ(message.attribute, ReportAttribute);
  EXPECT_EQ(message.flagsText, " ");
}

}  // namespace
}  // namespace kestro
