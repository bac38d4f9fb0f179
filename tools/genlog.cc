// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-genlog: writes a made-up mailer log of any length to standard
// output, for the tests and benchmarks that need large logs. The log reads
// like a node mailer's day after day: calls answered and made, mail
// sessions, and now and then a file request. The same options and seed give
// the same bytes.
//
//   kestro-genlog [--lines N] [--freq-every N] [--seed N] [--own-net-share F]
//                 [--new-systems]
//
// Run with --help for what the options do.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Usage =
    "Usage: kestro-genlog [--lines N] [--freq-every N] [--seed N] [--own-net-share F]\n"
    "                     [--new-systems]\n"
    "\n"
    "Writes a made-up mailer log to standard output: CR LF lines of about 53\n"
    "bytes on average, the sessions of a node mailer day after day, with a file\n"
    "request about every N lines. A request is a \"SysOp:\" line (the name from\n"
    "column 20), an \"IMFILREQ\" line, the requested files, and a \"From\" line\n"
    "(the address from column 18 up to a comma). No other line holds \"SysOp:\",\n"
    "\"IMFILREQ\" or \"From 1\" to \"From 6\". The same options give the same bytes.\n"
    "\n"
    "  --lines N          lines to write (default 10000)\n"
    "  --freq-every N     a file request about every N lines; 0: none (default 2000)\n"
    "  --seed N           the seed for every choice made (default 1)\n"
    "  --own-net-share F  the share of requests, 0 to 1, made by systems of the\n"
    "                     own net 2:250/ (default 0.2); 1: every request\n"
    "  --new-systems      every request from outside the own net comes from a\n"
    "                     system of its own that asked nothing before (by\n"
    "                     default they come from a few hundred systems)\n"
    "  --help             this text\n";

struct Options {
  long long lines = 10000;
  long long freqEvery = 2000;
  uint64_t seed = 1;
  double ownNetShare = 0.2;
  bool newSystems = false;
};

// SplitMix64: the same numbers for a seed on every host and compiler, which
// the distributions of <random> do not promise.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from `low` to `high`, both included.
  long long Between(long long low, long long high) {
    return low + static_cast<long long>(Next() % static_cast<uint64_t>(high - low + 1));
  }
  bool Chance(double share) { return static_cast<double>(Next() >> 11) * 0x1p-53 < share; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Next() % N];
  }

 private:
  uint64_t state_;
};

// The log as it is written: whole lines into a buffer handed to standard
// output in large blocks, and nothing past the last line asked for.
class LogWriter {
 public:
  explicit LogWriter(long long lines) : left_(lines) { buffer_.reserve(BlockSize + 512); }

  bool Full() const { return left_ == 0; }
  long long Left() const { return left_; }

  // Starts a line with its mark column and the time of day: "+ 10:02:51  ".
  LogWriter& Begin(char mark, long long secondOfDay) {
    if (Full()) return *this;
    char stamp[] = "? hh:mm:ss  ";
    stamp[0] = mark;
    PutTwoDigits(stamp + 2, secondOfDay / 3600);
    PutTwoDigits(stamp + 5, secondOfDay / 60 % 60);
    PutTwoDigits(stamp + 8, secondOfDay % 60);
    buffer_.append(stamp, sizeof stamp - 1);
    return *this;
  }
  LogWriter& operator<<(std::string_view text) {
    if (!Full()) buffer_.append(text);
    return *this;
  }
  LogWriter& operator<<(long long number) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    return *this << std::string_view(digits, static_cast<size_t>(end - digits));
  }
  // Ends the line with CR LF.
  void End() {
    if (Full()) return;
    buffer_.append("\r\n");
    --left_;
    if (buffer_.size() >= BlockSize) Flush();
  }
  // Hands what is buffered to standard output; false when any writing
  // failed, now or before (errno then tells why).
  bool Flush() {
    if (!failed_) failed_ = std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size();
    if (!failed_) failed_ = std::fflush(stdout) != 0;
    buffer_.clear();
    return !failed_;
  }

 private:
  static constexpr size_t BlockSize = 1 << 20;

  static void PutTwoDigits(char* at, long long value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
  }

  std::string buffer_;
  long long left_;
  bool failed_ = false;
};

// A system that calls the node or is called by it.
struct System {
  std::string address;  // "2:5020/7" or "2:5020/7.1"
  std::string station;
  std::string sysop;
  std::string location;
  std::string mailer;
  long long serial;
};

constexpr const char* FirstNames[] = {"Colin",  "Richard", "Oleg",  "Anna",   "Peter",  "Maria", "Juan",
                                      "Hans",   "Ivan",    "Keith", "Sergey", "Lars",   "Marco", "Pierre",
                                      "Tomasz", "Helen",   "Dmitri", "Frank", "Yuri",   "Bob"};
constexpr const char* LastNames[] = {"Hughes", "Walker",  "Sidorov", "Novak",  "Jensen", "Garcia", "Muller",
                                     "Petrov", "Barnes",  "Lindqvist", "Rossi", "Dubois", "Kowalski", "Clark",
                                     "Ivanov", "Schmidt", "Nielsen", "Moreau", "Fischer", "Baker"};
constexpr const char* Stations[] = {"Night Owl",       "Lost Frontier",  "Point Zero",      "Blue Harbour BBS",
                                    "Data Cave",       "Iron Gate BBS",  "Quiet Hill",      "Old Mill Online",
                                    "Red Lantern BBS", "Silver Line",    "North Star BBS",  "Dark Tower"};
constexpr const char* Places[] = {"Leeds, UK, phone 44-113-555",       "Dallas, TX, phone 1-214-555",
                                  "Moscow, RU, phone 7-095-555",       "Hamburg, DE, phone 49-40-555",
                                  "Lyon, FR, phone 33-4-555",          "Turin, IT, phone 39-11-555",
                                  "Prague, CZ, phone 42-2-555",        "Oslo, NO, phone 47-22-555",
                                  "Perth, AU, phone 61-9-555",         "Toronto, ON, phone 1-416-555"};
constexpr const char* Mailers[] = {"NodeMail 2.11/DOS", "PhoneLink 1.22.a/DOS", "TinyDial 0.98/OS2",
                                   "NodeMail 2.10/OS2", "PhoneLink 1.30/DOS"};
constexpr const char* Files[] = {"FILES.ZIP", "NEWFILES", "NODELIST.Z96", "FIDONEWS.F45", "ALLFILES.ZIP",
                                 "POINTLST.A12", "UTILS.LZH"};
constexpr const char* Connects[] = {"28800/ARQ/V34/LAPM/V42BIS", "33600/ARQ/V34/LAPM/V42BIS",
                                    "14400/ARQ/V32/LAPM/V42BIS", "19200/ARQ/V32B/LAPM/V42BIS"};
constexpr const char* Protocols[] = {"ZMODEM,HYDRA; flags CM,XA,V34,V42B", "ZMODEM; flags CM,V34,V42B",
                                     "ZMODEM,HYDRA,JANUS; flags CM,XA"};
constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int OwnZone = 2, OwnNet = 250;
constexpr size_t SystemsInPool = 200;

// A system of the own net (2:250/N) or of any other net of zones 1 to 6:
// the From line only ends the scan's search for zones 1 to 6.
System MakeSystem(Random& random, bool ownNet) {
  long long zone = ownNet ? OwnZone : random.Between(1, 6), net = ownNet ? OwnNet : random.Between(100, 5999);
  if (zone == OwnZone && net == OwnNet && !ownNet) ++net;
  std::string address = std::to_string(zone);
  address.append(":").append(std::to_string(net)).append("/").append(std::to_string(random.Between(1, 999)));
  if (random.Chance(0.2)) address.append(".").append(std::to_string(random.Between(1, 99)));
  return {address,
          random.Pick(Stations),
          std::string(random.Pick(FirstNames)) + " " + random.Pick(LastNames),
          random.Pick(Places) + std::to_string(random.Between(1000, 9999)),
          random.Pick(Mailers),
          random.Between(100, 99999)};
}

std::vector<System> MakeSystems(Random& random, bool ownNet) {
  std::vector<System> systems;
  for (size_t i = 0; i < SystemsInPool; ++i) systems.push_back(MakeSystem(random, ownNet));
  return systems;
}

// The mailer's days: the time of day moves on with every line, and a new
// day opens with its date line.
class Log {
 public:
  Log(const Options& options, LogWriter& out)
      : options_(options), random_(options.seed), out_(out), own_(MakeSystems(random_, true)),
        others_(MakeSystems(random_, false)) {
    nextRequest_ = options.freqEvery / 2;
  }

  void Write() {
    DateLine("log continues");
    while (!out_.Full()) {
      if (RequestDue()) {
        Request();
      } else {
        Other();
      }
    }
  }

 private:
  // Lines a request session takes at most up to its From line (see
  // Session): ring, connect, six of greeting, IMFILREQ, four files, From,
  // and a date line if a day ends meanwhile. A request starts only when
  // they fit, so that the log never ends between IMFILREQ and From.
  static constexpr long long RequestSessionLines = 15;

  long long LinesWritten() const { return options_.lines - out_.Left(); }

  bool RequestDue() {
    if (options_.freqEvery == 0 || LinesWritten() < nextRequest_ || out_.Left() < RequestSessionLines) {
      return false;
    }
    nextRequest_ += random_.Between(options_.freqEvery / 2, options_.freqEvery * 3 / 2);
    return true;
  }

  const System& AnySystem(std::vector<System>& systems) { return systems[random_.Next() % systems.size()]; }

  void Request() {
    bool ownNet = random_.Chance(options_.ownNetShare);
    if (ownNet || !options_.newSystems) {
      Session(AnySystem(ownNet ? own_ : others_), true);
    } else {
      Session(NewSystem(), true);
    }
    Waiting();
  }

  // A system outside the own net that has not asked before: the next of
  // the addresses 1:100/1, 1:100/2, ... (net 2:250 passed over).
  System NewSystem() {
    constexpr long long Nodes = 999, Nets = 5900;
    long long k = newSystems_++;
    System system = MakeSystem(random_, false);
    long long zone = 1 + k / (Nodes * Nets) % 6, net = 100 + k / Nodes % Nets;
    if (zone == OwnZone && net >= OwnNet) ++net;
    system.address = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(1 + k % Nodes);
    return system;
  }

  // Something else a mailer logs between requests.
  void Other() {
    long long what = random_.Between(0, 9);
    if (what < 5) {
      Session(AnySystem(random_.Chance(0.5) ? own_ : others_), false);
    } else if (what < 7) {
      Call(AnySystem(random_.Chance(0.5) ? own_ : others_));
    } else if (what < 8) {
      Line(':') << "Outbound scan: " << random_.Between(0, 9) << " packets, " << random_.Between(0, 90000)
                << " bytes, 0 file attaches";
      out_.End();
    } else {
      Line(' ') << "Event " << random_.Between(1, 9) << " started, " << random_.Between(0, 300) << " minutes left";
      out_.End();
    }
    Waiting();
  }

  // An answered call: the other system's greeting, then mail both ways and,
  // when `requesting`, its file request and the files sent for it.
  void Session(const System& system, bool requesting) {
    Line(' ') << "Ring detected, answering after " << random_.Between(1, 4) << " rings";
    out_.End();
    Line(' ') << "Connect " << random_.Pick(Connects) << " on line " << random_.Between(1, 2);
    out_.End();
    Greeting(system);
    if (requesting) FileRequest(system);
    long long packets = random_.Between(0, 2);
    for (long long i = 0; i < packets; ++i) Transfer("Receiving ", PacketName(), random_.Between(300, 40000));
    Line('+') << "End of session, " << sent_ << " sent, " << packets << " received, " << random_.Between(10, 600)
              << " s online";
    out_.End();
    sent_ = 0;
  }

  // A call made to a system: busy, no carrier, or a session sending mail.
  void Call(const System& system) {
    Line(' ') << "Dialing " << system.address << ", " << system.location;
    out_.End();
    long long outcome = random_.Between(0, 3);
    if (outcome == 0) {
      Line(' ') << "Busy";
      out_.End();
      return;
    }
    if (outcome == 1) {
      Line(' ') << "No carrier after " << random_.Between(20, 60) << " s";
      out_.End();
      return;
    }
    Line(' ') << "Connect " << random_.Pick(Connects) << " on line 1";
    out_.End();
    Greeting(system);
    Transfer("Sending ", PacketName(), random_.Between(300, 40000));
    Line('+') << "End of session, 1 sent, 0 received, " << random_.Between(10, 300) << " s online";
    out_.End();
  }

  void Greeting(const System& system) {
    Line('+') << "Address " << system.address << "@fidonet, " << system.station;
    out_.End();
    Line(' ') << "Location " << system.location;
    out_.End();
    Line(' ') << "SysOp: " << system.sysop;
    out_.End();
    Line(' ') << "Using " << system.mailer << ", serial " << system.serial;
    out_.End();
    Line(':') << "Protocols " << random_.Pick(Protocols);
    out_.End();
    Line(':') << "Traffic: " << random_.Between(0, 9) * 1024 << " bytes mail, " << random_.Between(0, 3) * 20480
              << " bytes files";
    out_.End();
  }

  // Up to four files asked for, each found or not, and those found sent.
  void FileRequest(const System& system) {
    long long asked = random_.Between(1, 4), found = 0;
    Line('*') << "IMFILREQ " << Hex() << ".REQ (" << asked << " entries)";
    out_.End();
    std::vector<const char*> files;
    for (long long i = 0; i < asked; ++i) {
      files.push_back(random_.Pick(Files));
      Line(' ') << "Request " << files.back() << ", no password";
      out_.End();
      if (random_.Chance(0.8)) files[found++] = files.back();
    }
    Line('+') << "From " << system.address << ", " << asked << " file(s) requested, " << found << " found";
    out_.End();
    for (long long i = 0; i < found; ++i) Transfer("Sending ", files[i], random_.Between(2000, 200000));
    sent_ = found;
  }

  void Transfer(std::string_view direction, std::string_view file, long long bytes) {
    Line('*') << direction << file << " (" << bytes << " bytes)";
    out_.End();
    Line(' ') << "CPS: " << random_.Between(1200, 3400) << " (" << bytes << " bytes), " << random_.Between(80, 99)
              << "% efficiency";
    out_.End();
  }

  void Waiting() {
    Line(' ') << "Waiting for call or event (" << ++sessionsToday_ << " sessions today)";
    out_.End();
    Pass(random_.Between(60, 3600));
  }

  // Starts a line a few seconds after the last one.
  LogWriter& Line(char mark) {
    Pass(random_.Between(0, 2));
    return out_.Begin(mark, second_);
  }

  void Pass(long long seconds) {
    second_ += seconds;
    if (second_ < SecondsPerDay) return;
    second_ -= SecondsPerDay;
    ++day_;
    sessionsToday_ = 0;
    DateLine("new day");
  }

  // "----------  Mon 03 Jun 1996, log continues"
  void DateLine(std::string_view what) {
    using namespace std::chrono;
    sys_days date = sys_days(1996y / June / 3) + days(day_);
    year_month_day ymd(date);
    char dayOfMonth[3] = {static_cast<char>('0' + unsigned(ymd.day()) / 10),
                          static_cast<char>('0' + unsigned(ymd.day()) % 10), 0};
    out_ << "----------  " << Days[weekday(date).c_encoding()] << " " << dayOfMonth << " "
         << Months[unsigned(ymd.month()) - 1] << " " << static_cast<long long>(int(ymd.year())) << ", " << what;
    out_.End();
  }

  std::string Hex() {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08llX", static_cast<unsigned long long>(random_.Next() & 0xFFFFFFFF));
    return digits;
  }
  std::string PacketName() { return Hex() + ".PKT"; }

  static constexpr long long SecondsPerDay = 24 * 60 * 60;

  const Options& options_;
  Random random_;
  LogWriter& out_;
  std::vector<System> own_, others_;
  long long nextRequest_ = 0;
  long long newSystems_ = 0;
  long long second_ = 9 * 3600;
  long long day_ = 0;
  long long sessionsToday_ = 0;
  long long sent_ = 0;
};

}  // namespace

namespace {

// Reads the number after an option into `value`; false when it is not one
// whole number within [low, high].
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, Number low, Number high) {
  Number parsed{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// The options from the command line; the error text, or "" when they are good.
std::string ParseOptions(int argc, char** argv, Options& options, bool& help) {
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--help") {
      help = true;
      continue;
    }
    if (option == "--new-systems") {
      options.newSystems = true;
      continue;
    }
    if (i + 1 == argc) return "missing value after " + std::string(option);
    std::string_view value = argv[++i];
    bool good = option == "--lines"           ? ParseNumber(value, options.lines, 0LL, 1LL << 40)
                : option == "--freq-every"    ? ParseNumber(value, options.freqEvery, 0LL, 1LL << 40)
                : option == "--seed"          ? ParseNumber(value, options.seed, uint64_t{0}, UINT64_MAX)
                : option == "--own-net-share" ? ParseNumber(value, options.ownNetShare, 0.0, 1.0)
                                              : false;
    if (!good) return "bad option or value: " + std::string(option) + " " + std::string(value);
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  std::string error = ParseOptions(argc, argv, options, help);
  if (!error.empty()) {
    std::fprintf(stderr, "kestro-genlog: %s (see kestro-genlog --help)\n", error.c_str());
    return 2;
  }
  if (help) {
    std::fwrite(Usage.data(), 1, Usage.size(), stdout);
    return 0;
  }
  LogWriter out(options.lines);
  Log(options, out).Write();
  if (!out.Flush()) {
    std::fprintf(stderr, "kestro-genlog: cannot write the log: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
