// The command line of tagmeter-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SensorEvaluation.h"

namespace cli {

enum class Command { Inventory, Configure, Measure, Results, Read, Write };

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
    // measure and results: the reference thermometer's reading and the limits the temperatures are held to
    std::optional<double> reference;
    std::optional<evaluation::Limits> limits;
    // results
    std::string dumpPath = "MemoryDump.txt";
    std::string reportPath;
    std::string fromDumpPath; // a memory dump to show instead of reading the tag: no reader
    // read and write: tag memory words (read takes its word count from --count)
    int bank = -1; // CTagImage::BANK_*
    int word = 0;
    int value = 0;
};

// The options, or the reason the command line is wrong (one line, without the hint to --help).
struct Parsed {
    std::optional<Options> options;
    std::string error;
};
Parsed ParseCommandLine(const std::vector<std::string>& args);

// The command line's name of a tag bank ("reserved", "epc", "tid", "user").
const char* BankName(int bank);
// A bank name as the tag's texts write it: "TID".
std::string Upper(std::string text);

std::string Usage();

} // namespace cli
