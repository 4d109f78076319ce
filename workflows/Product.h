// Product title and version as every window shows them.
#pragma once

inline constexpr char PRODUCT_TITLE[] = "QZL3902 Batteryless Temperature Measurement";
inline constexpr char PRODUCT_VERSION[] = "1.0";
