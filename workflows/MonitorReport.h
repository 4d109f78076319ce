// The monitor results report and the memory dump file built from the tag image. Pure text: no I/O, no wx.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TagImage.h"

// Name of the dump file, written into the current directory.
inline constexpr const char* kMemoryDumpFileName = "MemoryDump.txt";

// Temperatures of the logged samples in the order the report lists them, from the log words that a results
// run reads (RESERVED words 9 .. m_reservedWordCount - 1): when the log counter reaches past them the listing
// stops there and `cut` is set. `raw` holds the 8-bit sample of each listed temperature.
struct LogListing {
    std::vector<double> temperatures;
    std::vector<uint8_t> raw;
    bool cut = false;
};
LogListing ListLogSamples(const CTagImage& tag);

// A tag's log as a results run listed it, with what identifies the tag and times the log: what stays to be
// drawn and saved after the tag image has been cleared.
struct TagLog {
    std::string epcText;      // BuildEpcText
    std::string tidText;      // BuildTidText
    unsigned logInterval = 0; // minutes between samples; 0: not set
    unsigned startupTime = 0; // minutes before the first sample
    LogListing listing;
    // When each listed sample was taken (TimeLogSamples); empty, or empty entries, where that is not known.
    std::vector<std::optional<std::time_t>> times;
};
TagLog CaptureTagLog(const CTagImage& tag);

// The start of the log that a measurement step of this run began: the tag's EPC as the step's inventory
// found it (the machine form), when the start command went out, and the log counter the step read after its
// stop command.
struct LogStart {
    std::string epc;
    std::time_t time = 0;
    int logCounter = 0;
};
// The tag keeps no clock, so a sample's time is known only from a start this run made, and only for the log
// of that start: the same tag (EPC) with the same log counter. The first sample comes the startup time after
// the start command, each further one a log interval later; a log without an interval samples at the tag's
// own pace, so only its first sample gets a time. `logCounter` is the counter the results run read.
void TimeLogSamples(TagLog& log, int logCounter, const LogStart& start);

// EPC text (the words the length code of EPC word 1 announces) and TID text (TID words 0 and 1).
std::string BuildEpcText(const CTagImage& tag);
std::string BuildTidText(const CTagImage& tag);
// The words of the EPC text in the machine-readable form of the measurement rows: upper-case hex without
// blanks.
std::string BuildMachineEpc(const CTagImage& tag);

// Decodes the EPC length code, replaces m_epcText and m_tidText by the texts above and returns the whole
// report for the given local date and time. The report mixes LF and CR LF line ends as the results text
// expects them.
std::string BuildMonitorReport(CTagImage& tag, const std::tm& now);

// Content of the dump file: the four banks word by word, CR LF line ends.
std::string BuildMemoryDump(const CTagImage& tag);

// The largest dump file there can be (every bank at its longest), with room for LF-only line ends.
inline constexpr size_t kMaxMemoryDumpBytes = 16 * 1024;
// Reads a dump file's content back into `tag` (its word images and the TID decode), exactly as
// BuildMemoryDump wrote it: the four headings in order, every word line "AAA - WWWW" at the next address,
// as many USER and RESERVED lines as the TID bank's log size gives, each section closed by an empty line;
// LF line ends are taken as CR LF. Returns an empty text on success; otherwise why the content is no dump
// (with the line number), and `tag` is left as it was.
std::string ParseMemoryDump(std::string_view content, CTagImage& tag);
