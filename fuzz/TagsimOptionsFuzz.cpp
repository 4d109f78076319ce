// tagsim's command line: any arguments give either options or a reason, never both, and accepted options are
// ones the simulators can serve. Input: the arguments, separated by NUL bytes.
#include "FuzzCheck.h"
#include "TagsimOptions.h"

#include <cmath>

using namespace tagsim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    if (size > 0) {
        args.emplace_back();
    }
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    const ParsedCommandLine parsed = ParseCommandLine(args);
    FUZZ_CHECK(parsed.options.has_value() != !parsed.error.empty());
    // --help and --version stop reading at once; everything else was checked.
    if (parsed.options && !parsed.options->help && !parsed.options->version) {
        const TagsimOptions& o = *parsed.options;
        FUZZ_CHECK(std::isfinite(o.temperatureC) && std::isfinite(o.driftPerMinute));
        FUZZ_CHECK(o.temperatureC >= LowestTemperature(o.calibration) &&
                   o.temperatureC <= HighestTemperature(o.calibration));
        FUZZ_CHECK(o.busAddress >= 1 && o.busAddress <= 253);
        FUZZ_CHECK(!o.epc.empty() && o.epc.size() <= 6);
    }
    return 0;
}
