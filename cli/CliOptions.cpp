#include "CliOptions.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "Backend.h"
#include "ReaderConnection.h"
#include "TagImage.h"

namespace cli {

namespace {

// The help text; READERS stands for the backends' command-line names.
const char kUsageText[] = R"(Usage: tagmeter-cli --reader NAME [options] COMMAND [command options]

Runs the tag workflows of tagmeter without a window: finds the reader, then the
batteryless temperature-sensor tag in its field.

Commands:
  inventory            print the tag's EPC and TID as the inventory page shows them
  configure            "Configure Tag": write the tag's log configuration, print the
                       final status
  measure              switch the RF field on, measure, switch it off at the end (also
                       after Ctrl-C); one line per measurement: local time (ISO 8601),
                       temperature in degrees Celsius, raw RESERVED word 9 in hex
    --count N          measurements to make (default 1; 0: until Ctrl-C)
    --interval S       seconds from the end of one measurement to the next (default 30)
    --load-time S      seconds between the start and the stop command (default 7)
    --csv FILE         append the rows to FILE (a header line first when it is new),
                       with the tag's EPC as JSON gives it
    --reference C      the reference thermometer's reading in degrees Celsius: each
                       row also gives the tag's error (tag - reference)
    --limits LOW:HIGH  mark the temperatures outside LOW .. HIGH degrees Celsius.
                       The series ends with its statistics: count, min, max, mean,
                       standard deviation, first and last time, and the errors and
                       excursions when asked for; excursions do not change the
                       exit status
  results              "Get Monitor Results": read the whole tag, write the memory dump,
                       print the report and the statistics of the tag's log
    --dump FILE        where the memory dump goes (default MemoryDump.txt)
    --report FILE      also write the report to FILE, byte for byte
    --from-dump FILE   show the report of a memory dump written earlier instead
                       of reading the tag (no reader, no --reader needed)
    --reference C      as for measure, for the tag's log
    --limits LOW:HIGH  as for measure, for the tag's log
  read                 read tag memory words and print them in hex
    --bank BANK        reserved, epc, tid or user
    --word N           the first word (default 0)
    --count M          how many words (default 1)
  write                write one tag memory word, at --bank BANK and --word N
    --value HEX        the word, 1 to 4 hex digits

Options:
  --reader NAME        READERS (required)
  --port N|PATH        COM port N as tagmeter numbers them, or a device path such as
                       /dev/ttyUSB0 (default: scan the COM ports, then USB, as the
                       connect dialog does)
  --device-address N   bus address of the reader, 0 to 253 (default 63)
  --pc-address N       bus address of this PC, 0 to 253 (default 17)
  --console            write the reader console's lines to standard error
  --json               machine output: one JSON object per result on standard output;
                       the EPC as upper-case hex of its words, without the PC word
  -h, --help           show this text
  --version            show the version

Exit status: 0 on success, 1 when the reader or the tag fails or a file cannot be written
(the reason on standard error), 2 for a wrong command line; after SIGINT, SIGHUP or
SIGTERM 128 + the signal (130, 129, 143), and 141 when standard output was closed.
)";

// A whole number from `low` to `high`, digits only.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    // Nine digits at most: 999999999 still fits a 32-bit long, so strtol cannot overflow. Signs
    // and spaces are refused, and so is a longer number padded with zeros, such as 0000000005.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The options that take a value; any other "--x" is unknown, whatever follows it.
bool TakesValue(const std::string& option) {
    static constexpr const char* kValueOptions[] = {
        "--reader",    "--port", "--device-address", "--pc-address", "--count",     "--interval",
        "--load-time", "--csv",  "--dump",           "--report",     "--reference", "--limits",
        "--from-dump", "--bank", "--word",           "--value"};
    for (const char* name : kValueOptions) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// Seconds whose milliseconds fit the workflows' 32-bit waits.
constexpr int kMaxSeconds = INT_MAX / 1000;

struct BankWords {
    const char* name;
    int bank;
    int words;
};
constexpr BankWords kBanks[] = {{"reserved", CTagImage::BANK_RESERVED, CTagImage::RESERVED_WORD_COUNT},
                                {"epc", CTagImage::BANK_EPC, CTagImage::EPC_WORD_COUNT},
                                {"tid", CTagImage::BANK_TID, CTagImage::TID_WORD_COUNT},
                                {"user", CTagImage::BANK_USER, CTagImage::USER_WORD_COUNT}};

} // namespace

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

const char* BankName(int bank) {
    for (const auto& [name, number, words] : kBanks) {
        if (number == bank) {
            return name;
        }
    }
    return "";
}

std::string Usage() {
    std::string text = kUsageText;
    const std::string_view placeholder = "READERS";
    text.replace(text.find(placeholder), placeholder.size(),
                 workflows::MakerNames([](const ReaderBackend&) { return true; }));
    return text;
}

Parsed ParseCommandLine(const std::vector<std::string>& args) {
    Options options;
    std::optional<Command> command;
    // Options given, to check against the command.
    std::vector<std::string> measureOptions, resultsOptions, evaluationOptions, memoryOptions;
    bool countGiven = false, bankGiven = false, valueGiven = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return {options, ""};
        }
        if (arg == "--version") {
            options.version = true;
            return {options, ""};
        }
        if (arg == "--console") {
            options.console = true;
            continue;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            if (!TakesValue(arg)) {
                return {std::nullopt, "unknown option " + arg};
            }
            if (i + 1 >= args.size()) {
                return {std::nullopt, arg + " needs a value"};
            }
            const std::string& value = args[++i];
            auto number = [&](int low, int high, int& into) {
                const std::optional<int> parsed = WholeNumber(value, low, high);
                if (parsed) {
                    into = *parsed;
                }
                return parsed.has_value();
            };
            auto badNumber = [&](int low, int high) {
                return Parsed{std::nullopt, arg + " " + value + ": give a whole number from " +
                                                std::to_string(low) + " to " + std::to_string(high)};
            };
            if (arg == "--reader") {
                if (FindBackendNamed(value.c_str()) == nullptr) {
                    return {std::nullopt, "unknown reader \"" + value + "\""};
                }
                options.reader = value;
            } else if (arg == "--port") {
                if (value.find_first_not_of("0123456789") == std::string::npos) {
                    if (!number(1, 9999, options.port)) {
                        return badNumber(1, 9999);
                    }
                } else if (value.find('/') == std::string::npos || value.find(':') != std::string::npos) {
                    return {std::nullopt,
                            "--port " + value + ": give a COM number or a device path without ':'"};
                } else {
                    options.portPath = value;
                    options.port = 1;
                }
            } else if (arg == "--device-address" || arg == "--pc-address") {
                const long parsed = WholeNumber(value, 0, 9999).value_or(-1);
                const std::string problem = workflows::BusAddressProblem(arg, parsed);
                if (!problem.empty()) {
                    return {std::nullopt,
                            parsed < 0 ? arg + " " + value + ": give a bus address from 0 to 253" : problem};
                }
                (arg == "--device-address" ? options.deviceAddress : options.pcAddress) =
                    static_cast<int>(parsed);
            } else if (arg == "--count") {
                if (!number(0, INT_MAX / 10, options.count)) {
                    return badNumber(0, INT_MAX / 10);
                }
                countGiven = true;
            } else if (arg == "--interval") {
                if (!number(1, kMaxSeconds, options.intervalSeconds)) {
                    return badNumber(1, kMaxSeconds);
                }
                measureOptions.push_back(arg);
            } else if (arg == "--load-time") {
                if (!number(0, kMaxSeconds, options.loadTimeSeconds)) {
                    return badNumber(0, kMaxSeconds);
                }
                measureOptions.push_back(arg);
            } else if (arg == "--csv") {
                options.csvPath = value;
                measureOptions.push_back(arg);
            } else if (arg == "--dump") {
                options.dumpPath = value;
                resultsOptions.push_back(arg);
            } else if (arg == "--report") {
                options.reportPath = value;
                resultsOptions.push_back(arg);
            } else if (arg == "--from-dump") {
                options.fromDumpPath = value;
                resultsOptions.push_back(arg);
            } else if (arg == "--reference") {
                options.reference = evaluation::ParseCelsius(value);
                if (!options.reference) {
                    return {std::nullopt, "--reference " + value + ": give degrees Celsius, such as 21.5"};
                }
                evaluationOptions.push_back(arg);
            } else if (arg == "--limits") {
                options.limits = evaluation::ParseLimits(value);
                if (!options.limits) {
                    return {std::nullopt,
                            "--limits " + value +
                                ": give LOW:HIGH in degrees Celsius, LOW below HIGH, such as 2:8"};
                }
                evaluationOptions.push_back(arg);
            } else if (arg == "--bank") {
                options.bank = -1;
                for (const BankWords& bank : kBanks) {
                    if (value == bank.name) {
                        options.bank = bank.bank;
                    }
                }
                if (options.bank < 0) {
                    return {std::nullopt, "--bank " + value + ": give reserved, epc, tid or user"};
                }
                bankGiven = true;
                memoryOptions.push_back(arg);
            } else if (arg == "--word") {
                if (!number(0, CTagImage::RESERVED_WORD_COUNT - 1, options.word)) {
                    return badNumber(0, CTagImage::RESERVED_WORD_COUNT - 1);
                }
                memoryOptions.push_back(arg);
            } else if (arg == "--value") {
                if (value.size() > 4 ||
                    value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                    return {std::nullopt, "--value " + value + ": give the word as 1 to 4 hex digits"};
                }
                options.value = value.empty() ? 0 : static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
                valueGiven = true;
            } else {
                return {std::nullopt, "unknown option " + arg};
            }
            if (value.empty()) {
                return {std::nullopt, arg + " needs a value"};
            }
            continue;
        }
        if (command) {
            return {std::nullopt, "one command only (\"" + arg + "\" after another)"};
        }
        if (arg == "inventory") {
            command = Command::Inventory;
        } else if (arg == "configure") {
            command = Command::Configure;
        } else if (arg == "measure") {
            command = Command::Measure;
        } else if (arg == "results") {
            command = Command::Results;
        } else if (arg == "read") {
            command = Command::Read;
        } else if (arg == "write") {
            command = Command::Write;
        } else {
            return {std::nullopt, "unknown command \"" + arg + "\""};
        }
    }

    if (!command) {
        if (options.reader.empty()) {
            return {std::nullopt, "--reader is required"};
        }
        return {std::nullopt, "no command given (inventory, configure, measure, results, read or write)"};
    }
    if (options.reader.empty() && !(*command == Command::Results && !options.fromDumpPath.empty())) {
        return {std::nullopt, "--reader is required"};
    }
    const bool memory = *command == Command::Read || *command == Command::Write;
    if (countGiven && *command != Command::Measure && *command != Command::Read) {
        return {std::nullopt, "--count belongs to the measure and read commands"};
    }
    if (*command != Command::Measure && *command != Command::Results && !evaluationOptions.empty()) {
        return {std::nullopt, evaluationOptions.front() + " belongs to the measure and results commands"};
    }
    if (!memory && !memoryOptions.empty()) {
        return {std::nullopt, memoryOptions.front() + " belongs to the read and write commands"};
    }
    if (valueGiven != (*command == Command::Write)) {
        return {std::nullopt, valueGiven ? "--value belongs to the write command" : "write needs --value"};
    }
    if (memory) {
        if (!bankGiven) {
            return {std::nullopt,
                    std::string(*command == Command::Read ? "read" : "write") + " needs --bank"};
        }
        if (!countGiven || *command == Command::Write) {
            options.count = 1;
        }
        const BankWords* bank = nullptr;
        for (const BankWords& b : kBanks) {
            if (b.bank == options.bank) {
                bank = &b;
            }
        }
        if (options.count < 1 || options.word + options.count > bank->words) {
            const std::string words = options.count == 1
                                          ? "word " + std::to_string(options.word)
                                          : "words " + std::to_string(options.word) + " to " +
                                                std::to_string(options.word + options.count - 1);
            return {std::nullopt, options.count < 1
                                      ? std::string("--count 0: give 1 word or more")
                                      : words + (options.count == 1 ? " lies" : " lie") + " outside the " +
                                            Upper(bank->name) + " bank, which has words 0 to " +
                                            std::to_string(bank->words - 1)};
        }
    }
    if (!options.fromDumpPath.empty() && (options.dumpPath != "MemoryDump.txt" || !options.reader.empty())) {
        return {std::nullopt, "--from-dump reads no tag: it takes neither --reader nor --dump"};
    }
    if (*command != Command::Measure && !measureOptions.empty()) {
        return {std::nullopt, measureOptions.front() + " belongs to the measure command"};
    }
    if (*command != Command::Results && !resultsOptions.empty()) {
        return {std::nullopt, resultsOptions.front() + " belongs to the results command"};
    }
    options.command = *command;
    return {options, ""};
}

} // namespace cli
