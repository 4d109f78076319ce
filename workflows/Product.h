// Product title and version as every window shows them; the version is the build's (project() in CMake).
#pragma once

#include "ProductVersion.h"

inline constexpr char PRODUCT_TITLE[] = "QZL3902 Batteryless Temperature Measurement";
inline constexpr const char* PRODUCT_VERSION = kProductVersion;
