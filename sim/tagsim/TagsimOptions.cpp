#include "TagsimOptions.h"

#include "SimTag.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace tagsim {

namespace {

// The simulated tag's own EPC, and one beginning with E2 for METRATEC.
std::vector<uint16_t> TagEpc() {
    return sim::TagOptions{}.epc;
}
std::vector<uint16_t> E2Epc() {
    return {0xE200, 0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0A51};
}

const ReaderModel kModels[] = {
    {ReaderKind::Tervik, "tervik", "Tervik QRD500 reader (bus protocol through libTarnet)",
     sim::LineBaud(ReaderKind::Tervik), true, true, TagEpc},
    {ReaderKind::Harting, "harting", "HARTING QRD500 reader (bus frames, requests without byte stuffing)",
     sim::LineBaud(ReaderKind::Harting), true, false, TagEpc},
    {ReaderKind::Scemtec, "scemtec", "SCEMTEC SIH900 reader (STX/ETX ASCII commands)",
     sim::LineBaud(ReaderKind::Scemtec), false, false, TagEpc},
    {ReaderKind::Metratec, "metratec", "METRATEC DeskID UHF reader (CR-terminated ASCII commands)",
     sim::LineBaud(ReaderKind::Metratec), false, false, E2Epc},
};

constexpr double kMaxDriftPerMinute = 10.0;
constexpr long kMaxPeriod = 1000;        // replies
constexpr long kMaxMilliseconds = 60000; // for the working time and the lateness of replies
// Messages closer than this would leave the line no quiet gap in which a host can send a request.
constexpr long kMinMessagePeriodMs = 20;

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

bool ParseInteger(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 12) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && std::isdigit(static_cast<unsigned char>(text[0])) && value >= low &&
           value <= high;
}

bool ParseNumber(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

// Hex words written as one string of hex digits, four per word, with an optional 0x in front.
bool ParseHexWords(std::string text, size_t minWords, size_t maxWords, std::vector<uint16_t>& words) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    if (text.empty() || text.size() % 4 != 0 || text.size() / 4 < minWords || text.size() / 4 > maxWords) {
        return false;
    }
    words.clear();
    for (size_t at = 0; at < text.size(); at += 4) {
        uint16_t word = 0;
        for (size_t i = at; i < at + 4; ++i) {
            const char c = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                return false;
            }
            word = static_cast<uint16_t>(word << 4 |
                                         (std::isdigit(static_cast<unsigned char>(c))
                                              ? c - '0'
                                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10));
        }
        words.push_back(word);
    }
    return true;
}

} // namespace

const ReaderModel& ModelOf(ReaderKind kind) {
    for (const ReaderModel& model : kModels) {
        if (model.kind == kind) {
            return model;
        }
    }
    return kModels[0];
}

double LowestTemperature(uint16_t calibration) {
    return sim::SimTag::SampleTemperature(1, calibration);
}

double HighestTemperature(uint16_t calibration) {
    return sim::SimTag::SampleTemperature(255, calibration);
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TagsimOptions options;
    bool readerGiven = false;
    bool addressGiven = false;
    std::string error;

    using Setter = std::function<bool(const std::string&)>;
    const auto millisecondsSetter = [&](const std::string& name, long lowest,
                                        std::chrono::milliseconds& duration) -> Setter {
        return [&, name, lowest](const std::string& v) {
            long ms = 0;
            if (!ParseInteger(v, lowest, kMaxMilliseconds, ms)) {
                error = name + " needs milliseconds from " + std::to_string(lowest) + " to 60000, not '" + v +
                        "'";
                return false;
            }
            duration = std::chrono::milliseconds(ms);
            return true;
        };
    };
    // A fault that hits every k-th reply.
    const auto periodSetter = [&](const std::string& name, int& every) -> Setter {
        return [&, name](const std::string& v) {
            long k = 0;
            if (!ParseInteger(v, 1, kMaxPeriod, k)) {
                error = name + " needs a number of replies from 1 to 1000, not '" + v + "'";
                return false;
            }
            every = static_cast<int>(k);
            return true;
        };
    };
    const std::map<std::string, Setter> withValue = {
        {"--reader",
         [&](const std::string& v) {
             for (const ReaderModel& model : kModels) {
                 if (v == model.name) {
                     options.reader = model.kind;
                     readerGiven = true;
                     return true;
                 }
             }
             error = "unknown reader '" + v + "' (choose tervik, harting, scemtec or metratec)";
             return false;
         }},
        {"--tcp",
         [&](const std::string& v) {
             long port = 0;
             if (!ParseInteger(v, 0, 65535, port)) {
                 error = "--tcp needs a port number from 0 to 65535 (0 picks a free port), not '" + v + "'";
                 return false;
             }
             options.tcpPort = static_cast<uint16_t>(port);
             return true;
         }},
        {"--temperature",
         [&](const std::string& v) {
             if (!ParseNumber(v, options.temperatureC)) {
                 error = "--temperature needs a number of degrees Celsius, not '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--drift",
         [&](const std::string& v) {
             if (!ParseNumber(v, options.driftPerMinute) ||
                 std::fabs(options.driftPerMinute) > kMaxDriftPerMinute) {
                 error = "--drift needs degrees Celsius per minute from -10 to 10, not '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--calibration",
         [&](const std::string& v) {
             std::vector<uint16_t> word;
             if (!ParseHexWords(v, 1, 1, word)) {
                 error = "--calibration needs one word of 4 hex digits, such as 2D32, not '" + v + "'";
                 return false;
             }
             options.calibration = word[0];
             return true;
         }},
        {"--epc",
         [&](const std::string& v) {
             if (!ParseHexWords(v, 1, 6, options.epc)) {
                 error =
                     "--epc needs 1 to 6 words as hex digits (4 per word, such as 300833B2DDD9014000000A51), "
                     "not '" +
                     v + "'";
                 return false;
             }
             return true;
         }},
        {"--address",
         [&](const std::string& v) {
             long address = 0;
             if (!ParseInteger(v, 1, 253, address)) {
                 error = "--address needs a bus address from 1 to 253, not '" + v + "'";
                 return false;
             }
             options.busAddress = static_cast<int>(address);
             addressGiven = true;
             return true;
         }},
        {"--answer-time", millisecondsSetter("--answer-time", 0, options.lineFaults.answerTime)},
        {"--late-by", millisecondsSetter("--late-by", 1, options.lineFaults.lateBy)},
        {"--late-every", periodSetter("--late-every", options.lineFaults.lateEvery)},
        {"--junk-every", periodSetter("--junk-every", options.lineFaults.junkEvery)},
        {"--cut-every", periodSetter("--cut-every", options.lineFaults.cutEvery)},
        {"--garble-every", periodSetter("--garble-every", options.lineFaults.garbleEvery)},
        {"--trickle-every", periodSetter("--trickle-every", options.lineFaults.trickleEvery)},
        {"--trickle-gap", millisecondsSetter("--trickle-gap", 1, options.lineFaults.trickleGap)},
        {"--trail-every", periodSetter("--trail-every", options.lineFaults.trailEvery)},
        {"--repeat-every", periodSetter("--repeat-every", options.lineFaults.repeatEvery)},
        {"--repeat-after", millisecondsSetter("--repeat-after", 0, options.lineFaults.repeatAfter)},
        {"--chatter-every", periodSetter("--chatter-every", options.lineFaults.chatterEvery)},
        {"--chatter-for", millisecondsSetter("--chatter-for", 1, options.lineFaults.chatterFor)},
        {"--reset-every", periodSetter("--reset-every", options.lineFaults.resetEvery)},
        {"--reset-time", millisecondsSetter("--reset-time", 1, options.lineFaults.resetTime)},
        {"--message-every", millisecondsSetter("--message-every", kMinMessagePeriodMs, options.messageEvery)},
        {"--reply-form",
         [&](const std::string& v) {
             if (v != "usual" && v != "other") {
                 error = "--reply-form needs usual or other, not '" + v + "'";
                 return false;
             }
             options.replyForm = v == "other" ? sim::ReplyForm::Other : sim::ReplyForm::Usual;
             return true;
         }},
        {"--locked-word",
         [&](const std::string& v) {
             static const std::pair<const char*, int> kBanks[] = {{"reserved", sim::BankReserved},
                                                                  {"epc", sim::BankEpc},
                                                                  {"tid", sim::BankTid},
                                                                  {"user", sim::BankUser}};
             const size_t colon = v.find(':');
             long word = -1;
             for (const auto& [name, bank] : kBanks) {
                 if (colon != std::string::npos && v.substr(0, colon) == name &&
                     ParseInteger(v.substr(colon + 1), 0, sim::SimTag::BankSize(bank) - 1, word)) {
                     options.lockedWords.emplace_back(bank, static_cast<int>(word));
                     return true;
                 }
             }
             error = "--locked-word needs a bank (reserved, epc, tid or user), a colon and a word address in "
                     "it, such as user:6, not '" +
                     v + "'";
             return false;
         }},
        {"--log",
         [&](const std::string& v) {
             if (v.empty()) {
                 error = "--log needs a file name, or - for standard error";
                 return false;
             }
             options.logPath = v;
             return true;
         }},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            return {options, ""};
        }
        if (name == "--version" && !value) {
            options.version = true;
            return {options, ""};
        }
        if (name == "--pace" && !value) {
            options.pace = true;
            continue;
        }
        if (name == "--unstuffed" && !value) {
            options.unstuffedReplies = true;
            continue;
        }
        if (name == "--late-overtakes" && !value) {
            options.lineFaults.lateOvertakes = true;
            continue;
        }
        if (name == "--special-bytes" && !value) {
            options.specialBytes = true;
            continue;
        }
        if (name == "--acknowledge-locked" && !value) {
            options.acknowledgeLocked = true;
            continue;
        }
        const auto setter = withValue.find(name);
        if (setter == withValue.end()) {
            return {std::nullopt, name.rfind("-", 0) == 0 ? "unknown option '" + args[i] + "'"
                                                          : "unexpected argument '" + args[i] + "'"};
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return {std::nullopt, name + " needs a value"};
            }
            value = args[++i];
        }
        if (!setter->second(*value)) {
            return {std::nullopt, error};
        }
    }

    if (!readerGiven) {
        return {std::nullopt, "say which reader to simulate with --reader tervik|harting|scemtec|metratec"};
    }
    const ReaderModel& model = ModelOf(options.reader);
    if (options.epc.empty()) {
        options.epc = model.defaultEpc();
    }
    if (!model.busProtocol && options.tcpPort) {
        return {std::nullopt,
                std::string("--tcp serves the bus protocol only (tervik, harting), not ") + model.name};
    }
    if (!model.busProtocol && addressGiven) {
        return {std::nullopt,
                std::string("--address sets a bus address (tervik, harting); ") + model.name + " has none"};
    }
    if (options.unstuffedReplies && options.reader != ReaderKind::Harting) {
        return {std::nullopt, std::string("--unstuffed is for HARTING readers only, not ") + model.name};
    }
    if (options.replyForm == sim::ReplyForm::Other && model.busProtocol) {
        return {std::nullopt, std::string("--reply-form other is for SCEMTEC and METRATEC readers, not ") +
                                  model.name + " (HARTING: --unstuffed)"};
    }
    if (options.acknowledgeLocked && options.lockedWords.empty()) {
        return {std::nullopt, "--acknowledge-locked needs --locked-word"};
    }
    if (options.lineFaults.lateOvertakes && options.lineFaults.lateEvery == 0) {
        return {std::nullopt, "--late-overtakes needs --late-every"};
    }
    if (options.messageEvery.count() > 0 && !model.sendsMessages) {
        return {std::nullopt,
                std::string("--message-every is for Tervik readers only (message mode), not ") + model.name};
    }
    const double span = options.driftPerMinute != 0.0 ? kDriftSpanC : 0.0;
    const double lowest = LowestTemperature(options.calibration);
    const double highest = HighestTemperature(options.calibration);
    if (options.temperatureC - span < lowest || options.temperatureC + span > highest) {
        char calibration[8];
        std::snprintf(calibration, sizeof calibration, "%04X", options.calibration);
        return {std::nullopt, "--temperature " + Fixed(options.temperatureC) +
                                  (span > 0 ? " with a drift of up to " + Fixed(span) : std::string()) +
                                  " leaves what calibration " + calibration + " can report (" +
                                  Fixed(lowest) + " to " + Fixed(highest) + " degC)"};
    }
    return {options, ""};
}

std::string UsageText() {
    return R"(Usage: tagsim --reader tervik|harting|scemtec|metratec [options]

Simulates an RFID reader with one batteryless temperature-sensor tag in its field, so
that tagmeter (or any program using libTarnet) can be tried without hardware.

By default the reader sits on a new pseudo-terminal. tagsim prints the device path on a
line of its own on standard output; point a COM port at it, for example
  TAGMETER_COM_PORTS=/dev/pts/7 tagmeter
and connect with the matching maker in the connect dialog (port COM1).

Options:
  --reader NAME        tervik   Tervik QRD500, bus protocol (through libTarnet)
                       harting  HARTING QRD500, bus frames; takes requests without
                                byte stuffing, stuffs its replies
                       scemtec  SCEMTEC SIH900, STX/ETX ASCII commands
                       metratec METRATEC DeskID UHF, CR-terminated ASCII commands;
                                its carrier is on from SRI ON to SRI OFF, and
                                the tag logs only while it is on
  --tcp PORT           serve the bus protocol on 127.0.0.1:PORT instead of a
                       pseudo-terminal (tervik, harting); 0 picks a free port.
                       tagsim then prints 127.0.0.1:PORT
  --address N          bus address of the reader, 1 to 253 (default 63)
  --temperature C      temperature of the tag in degrees Celsius (default 23.5)
  --drift R            let the temperature wander by R degrees Celsius per minute,
                       turning back 5 degrees from the start value (default 0: fixed)
  --calibration WORD   the tag's calibration word, 4 hex digits (default 2D32:
                       offset 45 degC, 0.50 degC per step)
  --epc HEX            the tag's EPC, 1 to 6 words of 4 hex digits (default
                       300833B2DDD9014000000A51; metratec E200300833B2DDD901400A51)
  --special-bytes      fill the tag's USER bank with words made of the bytes that
                       frame formats reserve: F8, FB, FD, FE and FF, every pair
                       of them in turn
  --locked-word B:W    lock word W of bank B (reserved, epc, tid or user), such
                       as user:6: the tag refuses writes to it; may be given
                       more than once
  --acknowledge-locked a write to a locked word is acknowledged all the same and
                       the word keeps its value, as when a reader passes on the
                       acknowledgement of another command
  --unstuffed          HARTING replies without byte stuffing, as some readers
                       send them
  --reply-form FORM    usual (default) or other: where the protocol leaves a
                       reply's form open, the other form (scemtec: write replies
                       end after the status digit, RF on names its power level;
                       metratec: writes answered "OK!", carrier commands "OK")
  --pace               send bytes no faster than the reader's serial line
                       (115200, 230400 or 460800 baud)
  --message-every MS   message mode (tervik): the reader reports the tag in its
                       field as a transponder message every MS milliseconds on
                       its own, between replies, for libTarnet's listener
                       (20 to 60000; default: no messages)
  --log FILE           write every byte exchanged to FILE, one line per piece
                       (- for standard error)
  -h, --help           show this text
  --version            show the version

What a real reader and its line do, for trying how a program copes. K counts the
reader's replies from the start; a fault hits every K-th reply:
  --answer-time MS     the reader takes MS milliseconds for every answer
                       (default 0: at once)
  --late-every K       a reply comes late, by --late-by
  --late-by MS         how late (default 1300: beyond a 1 s reply time-out)
  --late-overtakes     the late reply is overtaken: the reader answers the
                       requests that follow it first, as one whose radio still
                       finishes a tag operation while its host answers at once
  --junk-every K       junk bytes on the line before a reply
  --cut-every K        a reply stops after its first half
  --garble-every K     a reply has its middle byte changed (bit 6 turned over)
  --trickle-every K    a reply comes byte by byte, --trickle-gap apart
  --trickle-gap MS     the pause between its bytes (default 20)
  --trail-every K      junk bytes on the line after a reply
  --repeat-every K     a reply goes out twice, the copy --repeat-after later
  --repeat-after MS    how much later (default 0: right after the first)
  --chatter-every K    instead of a reply, bytes without an end for --chatter-for
  --chatter-for MS     how long the reader chatters (default 1500)
  --reset-every K      the reader restarts halfway through a reply and is deaf for
                       --reset-time
  --reset-time MS      how long the restart takes (default 300)

tagsim runs until Ctrl-C or SIGTERM. Exit status: 0 after a clean stop, 1 when the
device could not be set up, 2 for a wrong command line.
)";
}

} // namespace tagsim
