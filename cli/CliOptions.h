// The command line of tagmeter-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command { Inventory, Configure, Measure, Results };

struct Options {
    bool help = false;
    bool version = false;
    std::string reader;     // a backend's command-line name
    int port = 0;           // COM number; 0: scan as the connect dialog does
    std::string portPath;   // a device path given instead of a COM number
    int deviceAddress = 63; // bus addresses of the reader and of this PC
    int pcAddress = 17;
    bool console = false; // the reader console's lines on standard error
    bool json = false;
    Command command = Command::Inventory;
    // measure
    int count = 1; // 0: until Ctrl-C
    int intervalSeconds = 30;
    int loadTimeSeconds = 7;
    std::string csvPath;
    // results
    std::string dumpPath = "MemoryDump.txt";
    std::string reportPath;
};

// The options, or the reason the command line is wrong (one line, without the hint to --help).
struct Parsed {
    std::optional<Options> options;
    std::string error;
};
Parsed ParseCommandLine(const std::vector<std::string>& args);

std::string Usage();

} // namespace cli
