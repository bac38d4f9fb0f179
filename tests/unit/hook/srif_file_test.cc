// SPDX-License-Identifier: GPL-2.0-or-later
// SRIF files as mailers really write them, and hostile ones: what the hook
// takes from each, and the requester it makes of it, cleaned as
// kestro-convert cleans what a mailer logs.
#include "hook/srif_file.h"

#include <gtest/gtest.h>

#include "ftn/remote_text.h"
#include "hook/file_request_hook.h"

namespace kestro {
namespace {

// Feeds whole SRIF texts through ParseSrif and then RequesterOf, and compares the requester and
// the response path with what each row expects. The response path is read from the parsed file,
// the rest from the requester made of it. A second test builds its text in a loop to reach the
// limit on addresses.
struct SrifCase {
  const char* dialect;
  // A std::string and not a C string, because one row holds a NUL inside an AKA value and must
  // keep what follows it.
  std::string text;
  // What the hook makes of it.
  std::string address;  // empty: none
  std::vector<std::string> otherAddresses;
  std::string name;
  std::string responseList;
  bool isProtected;
};

// In the escape row BEL and the bar come out as two blanks between "owned" and "Mal", while ESC
// and DEL leave nothing at the ends. That row's AKA has a NUL after 1:9/9 and gives no address at
// all, not a shortened one. OurAKA is not taken as an address of the remote, and without a
// RemoteStatus line the requester counts as unprotected.
std::vector<SrifCase> Cases() {
  return {
      {"binkd 1.1a: LF, one AKA line per address",
       "Sysop Richard Walker\nAKA 1:106/5@fidonet\nAKA 2:5030/1@fidonet\nBaud 115200\nTime -1\n"
       "RequestList /var/spool/ftn/inb/006a0005.req\nResponseList /var/spool/ftn/inb/006a0005.rsp\n"
       "RemoteStatus UNPROTECTED\nSystemStatus UNLISTED\nCallerID 127.0.0.1\nSessionType OTHER\n",
       "1:106/5", {"2:5030/1"}, "Richard Walker", "/var/spool/ftn/inb/006a0005.rsp", false},
      {"CR LF, keywords in any case and order, a password",
       "remotestatus protected\r\nRESPONSELIST /in/x.rsp\r\naka 2:5020/7.1\r\nSYSOP Anna Bell\r\n",
       "2:5020/7.1", {}, "Anna Bell", "/in/x.rsp", true},
      {"no Sysop line at all, Baud 0, a decimal TRANX",
       "AKA 1:1/1\nBaud 0\nTRANX 1766654400\nResponseList /in/a.rsp\nRemoteStatus UNPROTECTED\n",
       "1:1/1", {}, std::string(NamelessSysop), "/in/a.rsp", false},
      {"Sysop SysOp, the placeholder for a remote that gave no name",
       "Sysop SysOp\nAKA 1:1/2\nResponseList /in/b.rsp\n", "1:1/2", {}, "SysOp", "/in/b.rsp", false},
      {"tabs around values, trailing blanks, unknown keywords, an empty line",
       "Sysop\t  Tab  Person \t\r\n\r\nFoo bar\r\nAKA\t3:3/3  \r\nOurAKA 2:250/101\r\nResponseList\t/in/c.rsp \r\n",
       "3:3/3", {}, "Tab  Person", "/in/c.rsp", false},
      {"no AKA, no ResponseList", "Sysop Nobody\nRemoteStatus PROTECTED\n", "", {}, "Nobody", "", true},
      {"an invalid first AKA: the first valid one is the address",
       "AKA not-an-address\nAKA 1:2/3@fidonet\nAKA 1:2/3\nAKA 4:5/6\n", "1:2/3", {"4:5/6"}, "Sysop", "", false},
      {"escape bytes, a bar and DEL in the name; a NUL in a value",
       std::string("Sysop \x1b]0;owned\a|Mal\x7f\nAKA 1:9/9") + '\0' + "x\nResponseList /in/d.rsp\n", "", {}, "]0;owned  Mal",
       "/in/d.rsp", false},
      {"a name only of control bytes", "Sysop \x01\x02\x03\nAKA 1:9/8\n", "1:9/8", {}, "Sysop", "", false},
      {"an overlong name line", "Sysop " + std::string(100000, 'n') + "\nAKA 1:9/7\n", "1:9/7", {},
       std::string(MaxNameLength, 'n'), "", false},
      {"no line end at the end", "AKA 1:9/6\nResponseList /in/e.rsp", "1:9/6", {}, "Sysop", "/in/e.rsp", false},
  };
}

TEST(SrifFileTest, WhatTheHookTakesFromEachDialect) {
  for (const SrifCase& test : Cases()) {
    SCOPED_TRACE(test.dialect);
    SrifFile srif = ParseSrif(test.text);
    Requester requester = RequesterOf(srif);
    EXPECT_EQ(requester.address ? AddressText(*requester.address) : "", test.address);
    std::vector<std::string> others;
    // With no address the body never runs, so front() is not called on an empty vector. The first
    // address is left out by value, as it was compared above.
    for (const FtnAddress& address : requester.addresses) {
      if (address != requester.addresses.front()) others.push_back(AddressText(address));
    }
    EXPECT_EQ(others, test.otherAddresses);
    EXPECT_EQ(requester.name, test.name);
    EXPECT_EQ(srif.responseList, test.responseList);
    EXPECT_EQ(requester.isProtected, test.isProtected);
  }
}

TEST(SrifFileTest, AddressesPastTheKeptNumberAreLeftOut) {
  std::string text;
  // Five addresses more than are kept, numbered by node, so the last one kept shows that the first
  // ones win.
  for (size_t node = 1; node <= MaxAddresses + 5; ++node) text += "AKA 1:1/" + std::to_string(node) + "\n";
  Requester requester = RequesterOf(ParseSrif(text));
  // Must stop the test on failure, since back() below needs a vector that is not empty.
  ASSERT_EQ(requester.addresses.size(), MaxAddresses);
  EXPECT_EQ(AddressText(requester.addresses.back()), "1:1/" + std::to_string(MaxAddresses));
}

}  // namespace
}  // namespace kestro
