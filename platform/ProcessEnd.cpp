#include "ProcessEnd.h"

namespace platform {

bool ProcessEnding() {
    return false;
}

} // namespace platform
