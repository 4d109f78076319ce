// tagsim as a user runs it: its command line, and each simulated reader answering through the device that
// tagsim prints, with the traffic in its log.
#include "BusReaderSim.h"
#include "ChildProcess.h"
#include "FrameCodec.h"
#include "SimTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace tooltest;
using Bytes = std::vector<uint8_t>;

const std::string kTagsim = TAGSIM_PATH;

// A started tagsim and the device it printed.
struct RunningTagsim {
    std::unique_ptr<ChildProcess> process;
    std::string device;
};

RunningTagsim StartTagsim(std::vector<std::string> args) {
    args.insert(args.begin(), kTagsim);
    RunningTagsim running{std::make_unique<ChildProcess>(args), ""};
    running.device = running.process->FirstLine(5s).value_or("");
    return running;
}

// Opens what tagsim printed: a pseudo-terminal path, or 127.0.0.1:PORT.
int OpenDevice(const std::string& device) {
    if (device.rfind("127.0.0.1:", 0) == 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(device.substr(10))));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (fd >= 0 && ::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}

// Sends the requests one after the other, each its own as a host that waits for every reply sends them, and
// collects what comes back until `complete` holds or `wait` passes.
Bytes ExchangeAll(int fd, const std::vector<Bytes>& requests,
                  const std::function<bool(const Bytes&)>& complete, std::chrono::milliseconds wait = 1s) {
    for (size_t i = 0; i < requests.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(::write(fd, requests[i].data(), requests[i].size()),
                  static_cast<ssize_t>(requests[i].size()));
    }
    Bytes answer;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!complete(answer) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            uint8_t buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            answer.insert(answer.end(), buffer, buffer + n);
        }
    }
    return answer;
}

// Sends a request and collects the answer until `complete` holds or a second passes.
Bytes Exchange(int fd, const Bytes& request, const std::function<bool(const Bytes&)>& complete) {
    return ExchangeAll(fd, {request}, complete);
}

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    char part[4];
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof part, text.empty() ? "%02X" : " %02X", b);
        text += part;
    }
    return text;
}

bool EndsWith(const Bytes& bytes, uint8_t last) {
    return !bytes.empty() && bytes.back() == last;
}

// Bus frame from the PC (address 0x11) to the reader at `reader`; the simulator's frame builder puts the
// same layout on the wire in both directions.
Bytes BusRequest(tarnet::Stuffing stuffing, uint8_t reader, const Bytes& body) {
    return sim::BusReaderSim::AnswerFrame(stuffing, reader, 0x11, body);
}

struct CommandLineCase {
    std::vector<std::string> args;
    int status;          // expected exit status
    std::string device;  // pattern of the printed device, for runs that start
    int stopSignal;      // how a started run is ended
    std::string message; // expected in standard error (or standard output for --help)
};

TEST(TagsimCommandLine, StartsWithGoodOptionsAndRefusesBadOnesWithStatusTwo) {
    const std::string pty = R"(/dev/pts/\d+)";
    const std::string tcp = R"(127\.0\.0\.1:\d+)";
    const std::vector<CommandLineCase> cases = {
        {{"--reader", "tervik"}, 0, pty, SIGINT, "Tervik QRD500 reader"},
        {{"--reader=harting", "--address", "17", "--pace"}, 0, pty, SIGTERM, "bus address 17"},
        {{"--reader", "scemtec", "--temperature", "-12.5", "--drift", "0.5"}, 0, pty, SIGTERM, "-12.5"},
        {{"--reader", "metratec", "--epc", "E2801160", "--calibration", "0x2A28", "--log", "-"},
         0,
         pty,
         SIGINT,
         "METRATEC"},
        {{"--reader", "tervik", "--tcp", "0"}, 0, tcp, SIGTERM, "on 127.0.0.1:"},
        {{"--reader", "harting", "--unstuffed", "--special-bytes", "--answer-time", "30", "--late-every", "9",
          "--late-by", "1300", "--junk-every", "3", "--cut-every", "4", "--garble-every", "5"},
         0,
         pty,
         SIGTERM,
         "unstuffed replies, line faults"},
        {{"--reader",        "scemtec", "--trickle-every", "7",   "--trickle-gap",  "5",
          "--trail-every",   "3",       "--repeat-every",  "11",  "--repeat-after", "40",
          "--chatter-every", "13",      "--chatter-for",   "200", "--reset-every",  "17",
          "--reset-time",    "100"},
         0,
         pty,
         SIGTERM,
         "line faults"},
        {{"--reader", "scemtec", "--reply-form", "other", "--late-every", "5", "--late-overtakes"},
         0,
         pty,
         SIGTERM,
         "replies of the other form, line faults"},
        {{"--reader", "metratec", "--reply-form=usual"}, 0, pty, SIGTERM, "METRATEC"},
        {{"--reader", "scemtec", "--locked-word", "user:6", "--locked-word=tid:10", "--acknowledge-locked"},
         0,
         pty,
         SIGTERM,
         "locked words (writes acknowledged)"},
        {{"--reader", "tervik", "--locked-word", "user:477"}, 2, "", 0, "--locked-word needs a bank"},
        {{"--reader", "tervik", "--locked-word", "flash:1"}, 2, "", 0, "such as user:6"},
        {{"--reader", "tervik", "--acknowledge-locked"},
         2,
         "",
         0,
         "--acknowledge-locked needs --locked-word"},
        {{"--reader", "harting", "--reply-form", "other"}, 2, "", 0, "is for SCEMTEC and METRATEC readers"},
        {{"--reader", "scemtec", "--reply-form", "short"}, 2, "", 0, "--reply-form needs usual or other"},
        {{"--reader", "tervik", "--late-overtakes"}, 2, "", 0, "--late-overtakes needs --late-every"},
        {{"--reader", "scemtec", "--trickle-gap", "0"}, 2, "", 0, "--trickle-gap"},
        {{"--help"}, 0, "", 0, "Usage: tagsim --reader"},
        {{}, 2, "", 0, "--reader"},
        {{"--reader", "caen"}, 2, "", 0, "unknown reader 'caen'"},
        {{"--reader"}, 2, "", 0, "--reader needs a value"},
        {{"--reader", "tervik", "--speed", "9600"}, 2, "", 0, "unknown option '--speed'"},
        {{"--reader", "tervik", "extra"}, 2, "", 0, "unexpected argument 'extra'"},
        {{"--reader", "tervik", "--tcp", "65536"}, 2, "", 0, "--tcp needs a port number"},
        {{"--reader", "tervik", "--tcp", "-1"}, 2, "", 0, "--tcp needs a port number"},
        {{"--reader", "scemtec", "--tcp", "0"}, 2, "", 0, "bus protocol only"},
        {{"--reader", "metratec", "--address", "5"}, 2, "", 0, "metratec has none"},
        {{"--reader", "harting", "--address", "254"}, 2, "", 0, "from 1 to 253"},
        {{"--reader", "tervik", "--temperature", "warm"}, 2, "", 0, "--temperature needs a number"},
        {{"--reader", "tervik", "--temperature", "nan"}, 2, "", 0, "--temperature needs a number"},
        {{"--reader", "tervik", "--temperature", "83"}, 2, "", 0, "(-44.50 to 82.50 degC)"},
        {{"--reader", "tervik", "--temperature", "80", "--drift", "1"}, 2, "", 0, "drift of up to 5.00"},
        {{"--reader", "tervik", "--drift", "11"}, 2, "", 0, "from -10 to 10"},
        {{"--reader", "tervik", "--calibration", "2D3"}, 2, "", 0, "4 hex digits"},
        {{"--reader", "tervik", "--calibration", "2G32"}, 2, "", 0, "4 hex digits"},
        {{"--reader", "tervik", "--epc", "300833B2DDD9014000000A5100"}, 2, "", 0, "1 to 6 words"},
        {{"--reader", "tervik", "--epc", ""}, 2, "", 0, "1 to 6 words"},
        {{"--reader", "tervik", "--log="}, 2, "", 0, "--log needs a file name"},
        {{"--reader", "tervik", "--late-every", "0"}, 2, "", 0, "--late-every needs a number of replies"},
        {{"--reader", "scemtec", "--garble-every", "1001"}, 2, "", 0, "from 1 to 1000"},
        {{"--reader", "tervik", "--late-by", "0"}, 2, "", 0, "--late-by needs milliseconds from 1"},
        {{"--reader", "tervik", "--answer-time", "soon"}, 2, "", 0, "--answer-time needs milliseconds"},
        {{"--reader", "tervik", "--unstuffed"}, 2, "", 0, "--unstuffed is for HARTING readers only"},
        {{"--reader", "tervik", "--message-every=250", "--tcp", "0"},
         0,
         tcp,
         SIGTERM,
         "a transponder message every 250 ms"},
        {{"--reader", "harting", "--message-every", "100"}, 2, "", 0, "for Tervik readers only"},
        {{"--reader", "scemtec", "--message-every", "100"}, 2, "", 0, "for Tervik readers only"},
        {{"--reader", "tervik", "--message-every", "19"},
         2,
         "",
         0,
         "--message-every needs milliseconds from 20"},
    };
    for (const CommandLineCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += " " + a;
        }
        SCOPED_TRACE("tagsim" + shown);
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), kTagsim);
        ChildProcess tagsim(argv);
        ASSERT_TRUE(tagsim.Started());
        if (!c.device.empty()) {
            const auto device = tagsim.FirstLine(5s);
            ASSERT_TRUE(device.has_value()) << tagsim.ErrorOutput();
            EXPECT_TRUE(std::regex_match(*device, std::regex(c.device))) << *device;
            tagsim.Signal(c.stopSignal);
        }
        const auto status = tagsim.Wait(5s);
        ASSERT_TRUE(status.has_value()) << "tagsim did not end";
        EXPECT_EQ(*status, c.status);
        const std::string said =
            c.args == std::vector<std::string>{"--help"} ? tagsim.Output() : tagsim.ErrorOutput();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (c.status == 2) {
            EXPECT_EQ(tagsim.Output(), "");
            EXPECT_NE(said.find("Try 'tagsim --help'"), std::string::npos);
        }
        if (!c.device.empty()) {
            EXPECT_NE(said.find("tagsim: stopped"), std::string::npos) << said;
        }
    }
}

TEST(TagsimCommandLine, EndsWithStatusOneWhenItCannotSetUpItsDevice) {
    RunningTagsim first = StartTagsim({"--reader", "tervik", "--tcp", "0"});
    ASSERT_FALSE(first.device.empty());
    const Finished taken =
        RunToEnd({kTagsim, "--reader", "tervik", "--tcp", first.device.substr(10)}, {}, 5s);
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.errorOutput.find("cannot listen on " + first.device), std::string::npos)
        << taken.errorOutput;
    EXPECT_EQ(taken.output, "");

    // Nobody can learn the device: running on would only leave an orphan behind.
    const Finished unheard =
        RunToEnd({"bash", "-c", "exec \"$0\" --reader harting >/dev/full", kTagsim}, {}, 5s);
    EXPECT_EQ(unheard.status, 1);
    EXPECT_NE(unheard.errorOutput.find("cannot write the device path"), std::string::npos)
        << unheard.errorOutput;

    TempFolder folder;
    const Finished noLog =
        RunToEnd({kTagsim, "--reader", "scemtec", "--log", folder.Path() + "/missing/traffic.log"}, {}, 5s);
    EXPECT_EQ(noLog.status, 1);
    EXPECT_NE(noLog.errorOutput.find("cannot write the log file"), std::string::npos) << noLog.errorOutput;
}

struct ReaderCase {
    std::vector<std::string> args;
    Bytes request;
    std::function<bool(const Bytes&)> complete;
    std::function<void(const Bytes&)> check;
};

TEST(TagsimReaders, EachReaderAnswersThroughItsDeviceAndLogsBothDirections) {
    const auto versionAnswered = [](const Bytes& answer) {
        // Reply to the PC from the reader at 63: command 02, status 00, device type 'r' and a blank.
        ASSERT_GE(answer.size(), 13u) << Hex(answer);
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 7),
                  (Bytes{0xFF, 0xFF, 0xFD, 0x11, 0x3F, 0x02, 0x00}));
        EXPECT_EQ(answer[11], 'r');
        EXPECT_EQ(answer[12], ' ');
    };
    const Bytes version = BusRequest(tarnet::Stuffing::Off, 0x3F, {0x02});
    ASSERT_EQ(Hex(version), "FF FF FD 3F 11 02 96 9F FE");
    const std::vector<ReaderCase> cases = {
        {{"--reader", "tervik"}, version, [](const Bytes& a) { return EndsWith(a, 0xFE); }, versionAnswered},
        {{"--reader", "harting", "--pace"},
         version,
         [](const Bytes& a) { return EndsWith(a, 0xFE); },
         versionAnswered},
        {{"--reader", "tervik", "--tcp", "0"},
         version,
         [](const Bytes& a) { return EndsWith(a, 0xFE); },
         versionAnswered},
        {{"--reader", "harting", "--tcp", "0", "--address", "17"},
         BusRequest(tarnet::Stuffing::Off, 17, {0x81, 0xFF}),
         [](const Bytes& a) { return EndsWith(a, 0xFE); },
         [](const Bytes& answer) {
             ASSERT_GE(answer.size(), 7u) << Hex(answer);
             EXPECT_EQ(answer[4], 17); // from the reader's own address
             EXPECT_EQ(answer[5], 0x81);
             EXPECT_EQ(answer[6], 0x00);
         }},
        {{"--reader", "scemtec"},
         {0x02, '1', '0', '0', '1', 0x03, 0x01},
         [](const Bytes& a) { return a.size() >= 2 && a[a.size() - 2] == 0x03; },
         [](const Bytes& answer) {
             ASSERT_GE(answer.size(), 8u) << Hex(answer);
             EXPECT_EQ(answer[0], 0x06);
             EXPECT_EQ(answer[7], 'y');
             EXPECT_NE(Text(answer).find("SIHX"), std::string::npos) << Text(answer);
         }},
        {{"--reader", "metratec", "--pace"},
         Ascii("REV\r"),
         [](const Bytes& a) { return EndsWith(a, '\r'); },
         [](const Bytes& answer) { EXPECT_EQ(Text(answer).find("DESKID_UHF"), 0u) << Text(answer); }},
    };
    for (const ReaderCase& c : cases) {
        TempFolder folder;
        const std::string logPath = folder.Path() + "/traffic.log";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--log", logPath});
        SCOPED_TRACE(args[1] + (args.size() > 4 ? " " + args[2] + " " + args[3] : ""));
        RunningTagsim tagsim = StartTagsim(args);
        ASSERT_FALSE(tagsim.device.empty()) << tagsim.process->ErrorOutput();
        const int fd = OpenDevice(tagsim.device);
        ASSERT_GE(fd, 0) << tagsim.device;
        const Bytes answer = Exchange(fd, c.request, c.complete);
        ::close(fd);
        c.check(answer);

        tagsim.process->Signal(SIGTERM);
        EXPECT_EQ(tagsim.process->Wait(5s), 0);
        const std::string log = ReadFile(logPath);
        EXPECT_NE(log.find("program -> reader  " + Hex(c.request)), std::string::npos) << log;
        // The answer may have been passed on in pieces: each piece is on a line of its own, in order.
        std::string logged;
        for (size_t at = log.find("reader  -> program "); at != std::string::npos;
             at = log.find("reader  -> program ", at + 1)) {
            const size_t end = log.find("  |", at);
            logged += (logged.empty() ? "" : " ") + log.substr(at + 19, end - at - 19);
        }
        EXPECT_EQ(logged, Hex(answer)) << log;
    }
}

// Reads one METRATEC reply line, without its CR.
std::string MetratecLine(int fd, const std::string& command) {
    const Bytes answer =
        Exchange(fd, Ascii(command + "\r"), [](const Bytes& a) { return EndsWith(a, '\r'); });
    return answer.empty() ? "" : Text(Bytes(answer.begin(), answer.end() - 1));
}

TEST(TagsimReaders, TagOptionsReachTheTag) {
    RunningTagsim tagsim = StartTagsim(
        {"--reader", "metratec", "--temperature", "-7.25", "--calibration", "3019", "--epc", "E2801160ABCD"});
    ASSERT_FALSE(tagsim.device.empty()) << tagsim.process->ErrorOutput();
    const int fd = OpenDevice(tagsim.device);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(MetratecLine(fd, "INV SSL"), "E2801160ABCD");
    EXPECT_EQ(MetratecLine(fd, "RDT SSL TID 3 1"), "3019");
    // One measurement cycle with the carrier on (the tag logs only while it is powered): start, stop, then
    // the first log word holds the samples.
    EXPECT_EQ(MetratecLine(fd, "SRI ON"), "OK!");
    EXPECT_EQ(MetratecLine(fd, "WDT SSL TID E 1000"), "OK");
    EXPECT_EQ(MetratecLine(fd, "WDT SSL TID E 2000"), "OK");
    const std::string logWord = MetratecLine(fd, "RDT SSL RES 9 1");
    ::close(fd);
    ASSERT_EQ(logWord.size(), 4u) << logWord;
    const int raw = std::stoi(logWord.substr(2), nullptr, 16);
    EXPECT_EQ(raw, 163); // (-7.25 + 48 degC offset) / 0.25 degC per step
}

// The reader's faults and the tag's reserved bytes, as the program on the other end of the device sees them.
TEST(TagsimReaders, LineFaultsAndReservedTagBytesReachTheProgram) {
    // Tag function: read 4 bytes of the USER bank from word 2, whose words are F8 FD and F8 FE.
    const Bytes readUser =
        BusRequest(tarnet::Stuffing::Off, 0x3F, {0x88, 0x10, 0x01, 0x35, 0x10, 0x04, 0x00, 0x03, 0x04});
    const Bytes reserved = {0x04, 0xF8, 0xFD, 0xF8, 0xFE};
    const auto contains = [](const Bytes& bytes, const Bytes& part) {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    const auto endsFrame = [](const Bytes& a) { return EndsWith(a, 0xFE) && a.size() > 20; };
    const auto endsLine = [](const Bytes& a) { return EndsWith(a, '\r'); };
    struct Case {
        std::vector<std::string> args;
        Bytes request;
        std::function<bool(const Bytes&)> complete;
        std::function<void(const Bytes&, std::chrono::milliseconds)> check;
    };
    const std::vector<Case> cases = {
        {{"--reader", "harting", "--special-bytes"},
         readUser,
         endsFrame,
         [&](const Bytes& answer, auto) {
             EXPECT_FALSE(contains(answer, reserved)) << Hex(answer);
             EXPECT_TRUE(contains(answer, {0x04, 0xF8, 0x00, 0xF8, 0x02, 0xF8, 0x00, 0xF8, 0x03}))
                 << Hex(answer);
         }},
        {{"--reader", "harting", "--special-bytes", "--unstuffed"},
         readUser,
         [&](const Bytes& a) { return contains(a, reserved) && EndsWith(a, 0xFE) && a.size() > 20; },
         [&](const Bytes& answer, auto) { EXPECT_TRUE(contains(answer, reserved)) << Hex(answer); }},
        {{"--reader", "metratec", "--late-every", "1", "--late-by", "300"},
         Ascii("REV\r"),
         endsLine,
         [](const Bytes& answer, std::chrono::milliseconds took) {
             EXPECT_EQ(Text(answer).find("DESKID_UHF"), 0u) << Text(answer);
             EXPECT_GE(took, 300ms);
         }},
        {{"--reader", "metratec", "--garble-every", "1"},
         Ascii("REV\r"),
         endsLine,
         [](const Bytes& answer, auto) {
             // "DESKID_UHF 0104" and its CR: the middle byte 'H' has bit 6 turned over.
             EXPECT_EQ(Text(answer), "DESKID_U\x08"
                                     "F 0104\r");
         }},
        {{"--reader", "scemtec", "--junk-every", "1"},
         {0x02, '1', '0', '0', '1', 0x03, 0x01},
         [](const Bytes& a) { return a.size() >= 2 && a[a.size() - 2] == 0x03; },
         [](const Bytes& answer, auto) {
             ASSERT_GE(answer.size(), 8u) << Hex(answer);
             EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 5),
                       Bytes(std::begin(sim::kLineJunk), std::end(sim::kLineJunk)));
             EXPECT_EQ(answer[5], 0x06);
         }},
        {{"--reader", "tervik", "--cut-every", "1"},
         BusRequest(tarnet::Stuffing::On, 0x3F, {0x02}),
         endsFrame,
         [](const Bytes& answer, auto) {
             // Half of the 20-byte version reply, and never its end byte.
             EXPECT_EQ(answer.size(), 10u) << Hex(answer);
             EXPECT_FALSE(EndsWith(answer, 0xFE));
         }},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += " " + a;
        }
        SCOPED_TRACE("tagsim" + shown);
        RunningTagsim tagsim = StartTagsim(c.args);
        ASSERT_FALSE(tagsim.device.empty()) << tagsim.process->ErrorOutput();
        const int fd = OpenDevice(tagsim.device);
        ASSERT_GE(fd, 0) << tagsim.device;
        const auto start = std::chrono::steady_clock::now();
        const Bytes answer = Exchange(fd, c.request, c.complete);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ::close(fd);
        c.check(answer, took);
        tagsim.process->Signal(SIGTERM);
        EXPECT_EQ(tagsim.process->Wait(5s), 0);
    }
}

// A late reply that is overtaken comes after the replies to the requests sent after it; where the protocol
// leaves a reply's form open, the other form is the one asked for.
TEST(TagsimReaders, LateRepliesOvertakenAndTheOtherReplyForms) {
    const auto lines = [](size_t n) {
        return [n](const Bytes& a) { return static_cast<size_t>(std::count(a.begin(), a.end(), '\r')) >= n; };
    };
    const Bytes scemtecWrite = {0x02, '5', 'F', '3', '8', 'n', '3', '0',
                                '0',  '0', '0', '1', '2', '3', '4', 0x03};
    Bytes scemtecWriteFrame = scemtecWrite;
    uint8_t bcc = 0;
    for (uint8_t b : scemtecWrite) {
        bcc ^= b;
    }
    scemtecWriteFrame.push_back(bcc);
    struct Case {
        std::vector<std::string> args;
        std::vector<Bytes> requests;
        std::function<bool(const Bytes&)> complete;
        std::function<void(const Bytes&)> check;
    };
    const std::vector<Case> cases = {
        // The second reply (the EPC) is held back 400 ms while the third request is answered at once.
        {{"--reader", "metratec", "--late-every", "2", "--late-by", "400", "--late-overtakes"},
         {Ascii("REV\r"), Ascii("INV SSL\r"), Ascii("REV\r")},
         lines(3),
         [](const Bytes& answer) {
             EXPECT_EQ(Text(answer), "DESKID_UHF 0104\rDESKID_UHF 0104\rE200300833B2DDD901400A51\r");
         }},
        {{"--reader", "metratec", "--late-every", "2", "--late-by", "400"},
         {Ascii("REV\r"), Ascii("INV SSL\r"), Ascii("REV\r")},
         lines(3),
         [](const Bytes& answer) {
             EXPECT_EQ(Text(answer), "DESKID_UHF 0104\rE200300833B2DDD901400A51\rDESKID_UHF 0104\r");
         }},
        {{"--reader", "metratec", "--reply-form", "other"},
         {Ascii("WDT SSL USR 0 1234\r"), Ascii("SRI ON\r")},
         lines(2),
         [](const Bytes& answer) { EXPECT_EQ(Text(answer), "OK!\rOK\r"); }},
        {{"--reader", "metratec"},
         {Ascii("WDT SSL USR 0 1234\r"), Ascii("SRI ON\r")},
         lines(2),
         [](const Bytes& answer) { EXPECT_EQ(Text(answer), "OK\rOK!\r"); }},
        // ACK STX "5F38" '0' ETX BCC: nothing after the status digit.
        {{"--reader", "scemtec", "--reply-form", "other"},
         {scemtecWriteFrame},
         [](const Bytes& a) { return a.size() >= 9; },
         [](const Bytes& answer) {
             EXPECT_EQ(answer, (Bytes{0x06, 0x02, '5', 'F', '3', '8', '0', 0x03,
                                      0x02 ^ '5' ^ 'F' ^ '3' ^ '8' ^ '0' ^ 0x03}))
                 << Hex(answer);
         }},
        {{"--reader", "scemtec"},
         {scemtecWriteFrame},
         [](const Bytes& a) { return a.size() >= 10; },
         [](const Bytes& answer) {
             ASSERT_EQ(answer.size(), 10u) << Hex(answer);
             EXPECT_EQ(answer[6], '0');
             EXPECT_EQ(answer[7], 'y');
         }},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += " " + a;
        }
        SCOPED_TRACE("tagsim" + shown);
        RunningTagsim tagsim = StartTagsim(c.args);
        ASSERT_FALSE(tagsim.device.empty()) << tagsim.process->ErrorOutput();
        const int fd = OpenDevice(tagsim.device);
        ASSERT_GE(fd, 0) << tagsim.device;
        c.check(ExchangeAll(fd, c.requests, c.complete, 2s));
        ::close(fd);
        tagsim.process->Signal(SIGTERM);
        EXPECT_EQ(tagsim.process->Wait(5s), 0);
    }
}

// Message mode: the reader reports its tag on its own while it answers requests, every frame whole.
TEST(TagsimReaders, MessageModeSendsTheTagBetweenWholeReplies) {
    sim::TagOptions tagOptions;
    tagOptions.epc = {0xE280, 0x1160};
    // Header bytes, type code 0x10, format, header byte, ID length, ID (the PC word and the EPC).
    Bytes message = {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 6};
    for (uint16_t word : sim::SimTag(tagOptions).PcAndEpc()) {
        message.insert(message.end(), {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
    }
    ASSERT_EQ(message.size(), 13u);
    constexpr auto kPeriod = 50ms;
    constexpr auto kListen = 1000ms;
    // Requests from host 0x22 while messages come: messages then go to the host that spoke last.
    const Bytes version = sim::BusReaderSim::AnswerFrame(tarnet::Stuffing::On, 0x3F, 0x22, {0x02});
    for (const std::vector<std::string>& where : {std::vector<std::string>{"--pace"}, {"--tcp", "0"}}) {
        SCOPED_TRACE(where[0]);
        std::vector<std::string> args = {"--reader", "tervik", "--message-every", "50", "--epc", "E2801160"};
        args.insert(args.end(), where.begin(), where.end());
        RunningTagsim tagsim = StartTagsim(args);
        ASSERT_FALSE(tagsim.device.empty()) << tagsim.process->ErrorOutput();
        const int fd = OpenDevice(tagsim.device);
        ASSERT_GE(fd, 0) << tagsim.device;

        Bytes received;
        int requests = 0;
        const auto start = std::chrono::steady_clock::now();
        auto nextRequest = start + kListen / 4;
        while (std::chrono::steady_clock::now() < start + kListen) {
            // The last replies are in well before the end.
            if (std::chrono::steady_clock::now() >= nextRequest && nextRequest < start + kListen - 100ms) {
                ASSERT_EQ(::write(fd, version.data(), version.size()), static_cast<ssize_t>(version.size()));
                ++requests;
                nextRequest += 7ms; // out of step with the messages, so that they meet replies
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1) > 0) {
                uint8_t buffer[512];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                ASSERT_GT(n, 0);
                received.insert(received.end(), buffer, buffer + n);
            }
        }
        ::close(fd);
        tagsim.process->Signal(SIGTERM);
        EXPECT_EQ(tagsim.process->Wait(5s), 0);

        int replies = 0;
        int messages = 0;
        uint8_t host = 0x11;
        size_t from = 0;
        for (size_t end = 0; end < received.size(); ++end) {
            if (received[end] != tarnet::kEndByte) {
                continue;
            }
            const Bytes frame(received.begin() + static_cast<long>(from),
                              received.begin() + static_cast<long>(end) + 1);
            from = end + 1;
            const tarnet::DecodedReply decoded = tarnet::DecodeFrame(frame);
            ASSERT_EQ(decoded.status, tarnet::DecodeStatus::Ok) << Hex(frame);
            const Bytes& r = decoded.reply; // start, destination, source, command, status, data
            ASSERT_GE(r.size(), 5u) << Hex(frame);
            EXPECT_EQ(r[2], 0x3F);
            EXPECT_EQ(r[4], 0x00);
            if (r[3] == 0x02) {
                EXPECT_EQ(r[1], 0x22);
                host = 0x22;
                ++replies;
                continue;
            }
            ASSERT_EQ(r[3], 0x41) << Hex(frame);
            EXPECT_EQ(r[1], host) << "message " << messages;
            EXPECT_EQ(Hex(Bytes(r.begin() + 5, r.end())), Hex(message));
            ++messages;
        }
        // What follows the last end byte is a message cut off when the test stopped reading.
        EXPECT_EQ(replies, requests);
        // One per period, and on a pseudo-terminal those sent before the test opened it (a loaded machine may
        // stall a few).
        EXPECT_GE(messages, kListen / kPeriod / 2);
        EXPECT_LE(messages, kListen / kPeriod + 4);
    }
}

} // namespace
