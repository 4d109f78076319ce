// The tag maker's contact lines, as the about dialog shows them.
#pragma once

inline constexpr char MAKER_COMPANY[] = "Orvane GmbH";
inline constexpr char MAKER_ADDRESS[] = "Sensorweg 12, 12345 Musterstadt, Germany";
inline constexpr char MAKER_PHONE[] = "Phone: +49 123 4567-0";
inline constexpr char MAKER_LOGO_TIP[] =
    "Orvane\nSensor tags and RFID measurement systems\nwww.orvane.example";
inline constexpr char MAKER_LINK_LABEL[] = "www.orvane.example";
inline constexpr char MAKER_LINK_URL[] = "https://www.orvane.example/sensor-tags/qzl3902";
inline constexpr char MAKER_LINK_TIP[] = "https://support.orvane.example";
