// Product title and version as every window shows them; the version is the build's (project() in CMake).
#pragma once

#include "ProductVersion.h"

inline constexpr char PRODUCT_TITLE[] = "QZL3902 Batteryless Temperature Measurement";
inline constexpr const char* PRODUCT_VERSION = kProductVersion; // 1.0.0: About, --version, the packages
inline constexpr const char* PRODUCT_RELEASE = kProductRelease; // 1.0: the window title, the report header
