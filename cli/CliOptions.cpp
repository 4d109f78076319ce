#include "CliOptions.h"

#include <climits>
#include <cstdlib>
#include <string_view>

#include "Backend.h"
#include "ReaderConnection.h"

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
  results              "Get Monitor Results": read the whole tag, write the memory dump,
                       print the report
    --dump FILE        where the memory dump goes (default MemoryDump.txt)
    --report FILE      also write the report to FILE, byte for byte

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
        "--reader",    "--port", "--device-address", "--pc-address", "--count", "--interval",
        "--load-time", "--csv",  "--dump",           "--report"};
    for (const char* name : kValueOptions) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// Seconds whose milliseconds fit the workflows' 32-bit waits.
constexpr int kMaxSeconds = INT_MAX / 1000;

} // namespace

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
    std::vector<std::string> measureOptions, resultsOptions; // given, to check against the command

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
                measureOptions.push_back(arg);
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
        } else {
            return {std::nullopt, "unknown command \"" + arg + "\""};
        }
    }

    if (options.reader.empty()) {
        return {std::nullopt, "--reader is required"};
    }
    if (!command) {
        return {std::nullopt, "no command given (inventory, configure, measure or results)"};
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
