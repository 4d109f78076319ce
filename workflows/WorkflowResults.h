// Results of the workflows' own checks, beside the reader's (reader/ReaderResults.h): what the tag showed
// when it was asked whether a write or a command took effect.
#pragma once

#include <cstdint>

#include "ReaderResults.h"

namespace workflows {

// A written word reads back as another value: the tag did not keep the write.
constexpr int32_t kResultNotKept = -6001;
// The tag's status does not show the command taken: no log running after the start command, or one still
// running after the stop command.
constexpr int32_t kResultNotTaken = -6002;
// The TID words read after the stop command are not those of the tag that took the start command: the
// identification, calibration or configuration words differ.
constexpr int32_t kResultOtherTag = -6004;

// A short text for a result of the workflows or of the reader ("no reply"); nullptr for codes of the
// libraries.
constexpr const char* ResultText(int32_t result) {
    switch (result) {
    case kResultNotKept:
        return "the word does not read back as written";
    case kResultNotTaken:
        return "the tag's status does not show the command taken";
    case kResultOtherTag:
        return "the TID words differ from those read after the start command";
    default:
        return reader::ReaderResultText(result);
    }
}

} // namespace workflows
