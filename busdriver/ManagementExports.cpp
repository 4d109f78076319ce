// Reader management: active reader, bus address, operating mode, baud rate, message form, outputs, timers,
// status, timing, diagnosis, time stamp and configuration. A null record pointer means the caller wants no
// data: nothing is written.
//
// While the line is in doubt the commands that report reply data confirm them (RunConfirmedRequest): active
// reader, status, diagnosis, timing and configuration. The time stamp cannot be confirmed: it fails then.
// Address, mode, baud rate, message form, outputs, timers and the status reset give only the reader's status.
#include "CodeTables.h"
#include "CommandCodes.h"
#include "CommandExports.h"
#include "ReplyRecords.h"

#include <array>

using namespace tarnet;

namespace {

constexpr uint8_t kModeBaudRate = 0x03;
constexpr uint8_t kModeMessageForm = 0x04;
// QRD_setAddress sends to this address, since there the reader is picked by its device number.
constexpr uint8_t kBroadcast = 0x00;

// A reader's baud rate switch waits this long for each reply byte.
constexpr int32_t kBaudChangeTimeoutMs = 60;

struct BaudRate {
    int32_t baud;
    uint8_t code; // the rate divided by 9600
};
// The position in this table is the rateIndex that callers pass to QRD_BaudRateChange, so
// reordering the entries changes the meaning of their argument.
constexpr std::array<BaudRate, 5> kBaudRates = {
    {{9600, 0x01}, {19200, 0x02}, {38400, 0x04}, {57600, 0x06}, {115200, 0x0C}}};

// Puts the reply time-out back on every way out of a baud rate change.
class ReplyTimeoutRestorer {
public:
    // Saves the time-out at construction, so the object must exist before the time-out is changed.
    explicit ReplyTimeoutRestorer(CBusLink& link) : m_link(link), m_saved(link.ReplyTimeout()) {}
    ~ReplyTimeoutRestorer() { m_link.SetReplyTimeout(m_saved); }

private:
    CBusLink& m_link;
    int32_t m_saved;
};

} // namespace

extern "C" {

TARNET_API int32_t QRD_getActive(int32_t address, VersionRecord* out) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const Reply reply =
            RunConfirmedRequest(link.RequestBody(address, kCmdActive), kGeneralFamily, {kCmdActive});
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        VersionRecord record{};
        if (FillVersionRecord(reply.Data(), record) != 0) {
            RejectReply(QRD_E_MEMORY);
        }
        if (out != nullptr) {
            *out = record;
        }
        return 0;
    });
}

TARNET_API int32_t QRD_setAddress(int32_t deviceNumber, int32_t deviceType, int32_t newAddress) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const auto typeCode = DeviceTypeToWire(deviceType);
        if (!typeCode) {
            Fail(QRD_E_ARGUMENT);
        }
        // Unsigned, so the shifts below are well defined for a negative number too. The bytes go
        // out lowest first: 0x12345678 travels as 78 56 34 12.
        const auto number = static_cast<uint32_t>(deviceNumber);
        FrameBody body = link.RequestBody(kBroadcast, kCmdSetAddress);
        body.append({static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                     static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24), *typeCode, 0x20,
                     static_cast<uint8_t>(newAddress)});
        // The empty list accepts any command, so that the check below can refuse a wrong one with
        // QRD_E_MEMORY; RunRequest would fail with the family's mismatch code, QRD_E_LINK.
        const Reply reply = RunRequest(body, kGeneralFamily, {});
        if (reply.Command() != kCmdSetAddress) {
            RejectReply(QRD_E_MEMORY);
        }
        return StatusResult(reply.Status());
    });
}

TARNET_API int32_t QRD_Mode(int32_t address, int32_t mode) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        // The wire values are not consecutive, so the mode is looked up: mode 3 sends 0x07. The
        // range test must stay ahead of the lookup, which uses mode - 1 as its index.
        static constexpr uint8_t kModeBytes[] = {0x01, 0x02, 0x07, 0x08, 0x09}; // modes 1..5
        if (mode < 1 || mode > 5) {
            Fail(QRD_E_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdMode);
        body.push_back(kModeBytes[mode - 1]);
        return StatusResult(RunRequest(body, kGeneralFamily, {kCmdMode}).Status());
    });
}

// Sends the same request twice: first at the current rate, then, with the port switched over, at
// the new one. The status of the second reply is the result. If the second request fails, the port
// stays at the new rate; the reply time-out is put back in either case.
TARNET_API int32_t QRD_BaudRateChange(int32_t address, int32_t rateIndex) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        if (rateIndex < 0 || rateIndex >= static_cast<int32_t>(kBaudRates.size())) {
            Fail(QRD_E_ARGUMENT);
        }
        const BaudRate rate = kBaudRates[static_cast<size_t>(rateIndex)];
        FrameBody body = link.RequestBody(address, kCmdMode);
        body.append({kModeBaudRate, rate.code});
        // The first request goes straight to Exchange and not through RunRequest, so the size has
        // to be checked here, before the time-out is touched.
        RequireFitsOneFrame(body, kGeneralFamily);

        const ReplyTimeoutRestorer restorer(link);
        link.SetReplyTimeout(kBaudChangeTimeoutMs);
        try {
            link.Exchange(body);
        } catch (const TarnetError& e) {
            // The reader may answer at the new rate already.
            if (e.Code() != QRD_E_NOREPLY) {
                throw;
            }
        }
        // Must come between the two requests: the second one is meant to be answered at the new
        // rate.
        link.SetSerialBaud(rate.baud);
        return StatusResult(RunRequest(body, kGeneralFamily, {kCmdMode}).Status());
    });
}

TARNET_API int32_t QRD_MessageSwitch(int32_t address, int32_t form) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        if (form != 1 && form != 2) {
            Fail(QRD_E_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdMode);
        // The command code of the wanted message form serves as the parameter: form 1 sends the
        // long code, form 2 the short one.
        body.append({kModeMessageForm, form == 1 ? kCmdLongMessage : kCmdShortMessage});
        return StatusResult(RunRequest(body, kGeneralFamily, {kCmdMode}).Status());
    });
}

TARNET_API int32_t QRD_ResetStatus(int32_t address) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        return StatusResult(
            RunRequest(link.RequestBody(address, kCmdResetStatus), kGeneralFamily, {kCmdResetStatus})
                .Status());
    });
}

TARNET_API int32_t QRD_setOutputs(int32_t address, int32_t duration, int32_t out1, int32_t out2, int32_t out3,
                                  int32_t out4, int32_t out5, int32_t out6, int32_t out7, int32_t out8) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        uint8_t durationByte;
        // The caller's -1 and 0 map to the two ends of the byte, 0x00 and 0xFF, and 1 to 254
        // travel unchanged. 255 is refused because its byte already stands for the caller's 0.
        if (duration == -1) {
            durationByte = 0x00;
        } else if (duration == 0) {
            durationByte = 0xFF;
        } else if (duration >= 1 && duration <= 254) {
            durationByte = static_cast<uint8_t>(duration);
        } else {
            Fail(QRD_E_ARGUMENT);
        }
        // Outputs 3 and 4 sit on crossed bits of the output byte.
        const std::array<std::pair<int32_t, uint8_t>, 8> outputs = {{{out1, 0x01},
                                                                     {out2, 0x02},
                                                                     {out3, 0x08},
                                                                     {out4, 0x04},
                                                                     {out5, 0x10},
                                                                     {out6, 0x20},
                                                                     {out7, 0x40},
                                                                     {out8, 0x80}}};
        uint8_t outputByte = 0;
        for (const auto& [value, bit] : outputs) {
            // Just the low byte decides: 256 counts as off and -1 as on. With out1 and out3 set,
            // the byte is 0x01 | 0x08 = 0x09.
            if (static_cast<uint8_t>(value) != 0) {
                outputByte |= bit;
            }
        }
        FrameBody body = link.RequestBody(address, kCmdOutputs);
        body.append({durationByte, outputByte});
        return StatusResult(RunRequest(body, kGeneralFamily, {kCmdOutputs}).Status());
    });
}

TARNET_API int32_t QRD_setTimer(int32_t address, int32_t timer, int32_t time) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        if (timer < 0 || timer > 4) {
            Fail(QRD_E_ARGUMENT);
        }
        uint16_t wireTime;
        // Follows the pattern of the duration in QRD_setOutputs with 16 bits: -1 becomes 0x0000
        // and 0 becomes 0xFFFF. Values from 60001 up are refused although the field could hold
        // them.
        if (time == -1) {
            wireTime = 0x0000;
        } else if (time == 0) {
            wireTime = 0xFFFF;
        } else if (time >= 1 && time <= 60000) {
            wireTime = static_cast<uint16_t>(time);
        } else {
            Fail(QRD_E_ARGUMENT);
        }
        FrameBody body = link.RequestBody(address, kCmdTimer);
        // The time goes low byte first: 60000 is 0xEA60 and travels as 60 EA.
        body.append({static_cast<uint8_t>(timer), static_cast<uint8_t>(wireTime),
                     static_cast<uint8_t>(wireTime >> 8)});
        return StatusResult(RunRequest(body, kGeneralFamily, {kCmdTimer}).Status());
    });
}

TARNET_API int32_t QRD_HiresTimestamp(int32_t address, uint8_t* countedOut) {
    return RunExport(kGeneralFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        // The time stamp moves on from one exchange to the next, so two never agree: on a line in doubt the
        // command fails with QRD_E_NOREPLY.
        const Reply reply = RunConfirmedRequest(link.RequestBody(address, kCmdTimestamp), kGeneralFamily,
                                                {kCmdTimestamp}, Confirmation::Impossible);
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        if (FillCountedBytes(reply.Data(), countedOut) != 0) {
            RejectReply(QRD_E_MEMORY);
        }
        return static_cast<int32_t>(reply.Status());
    });
}

TARNET_API int32_t QRD_getStatus(int32_t address, uint8_t* countedOut) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        // The reader's inputs, outputs and mode: when they change between the two exchanges, the next pair
        // agrees.
        const Reply reply = RunConfirmedRequest(link.RequestBody(address, kCmdStatusMessage), kTagFamily,
                                                {kCmdStatusMessage});
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        CheckReply(FillCountedBytes(reply.Data(), countedOut));
        return 0;
    });
}

TARNET_API int32_t QRD_RF_Diagnose(int32_t address, uint8_t* countedOut) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const Reply reply =
            RunConfirmedRequest(link.RequestBody(address, kCmdDiagnose), kTagFamily, {kCmdDiagnose});
        // The diagnosis is in the data whatever the status says.
        CheckReply(FillCountedBytes(reply.Data(), countedOut));
        return 0;
    });
}

TARNET_API int32_t QRD_GetTiming(int32_t address, uint8_t* sixBytesOut) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        const Reply reply =
            RunConfirmedRequest(link.RequestBody(address, kCmdTiming), kTagFamily, {kCmdTiming});
        if (!StatusOk(reply.Status())) {
            return StatusFailure(reply.Status());
        }
        const auto data = reply.Data();
        if (!data.empty()) {
            if (data.size() < 6) {
                RejectReply(QRD_E_TAG);
            }
            // Three 16-bit values sent high byte first, stored low byte first.
            if (sixBytesOut != nullptr) {
                for (size_t i = 0; i < 6; i += 2) {
                    sixBytesOut[i] = data[i + 1];
                    sixBytesOut[i + 1] = data[i];
                }
            }
        }
        return static_cast<int32_t>(reply.Status());
    });
}

TARNET_API int32_t QRD_configuration(int32_t address, int32_t mode, int32_t parameter, int32_t valueLength,
                                     const uint8_t* value, ConfigRecord* out) {
    return RunExport(kTagFamily, [&] {
        CBusLink& link = TheBusLink();
        link.RequireNotClosed();
        FrameBody body = link.RequestBody(address, kCmdConfiguration);
        body.append({static_cast<uint8_t>(mode), static_cast<uint8_t>(parameter)});
        AppendCallerBytes(body, value, valueLength, kTagFamily);
        // A configuration request reads a parameter or sets it to the value it carries: sent again, it sets
        // the same value again.
        const Reply reply = RunConfirmedRequest(body, kTagFamily, {kCmdConfiguration});
        ConfigRecord unused;
        CheckReply(FillConfigRecord(reply.bytes(), out != nullptr ? *out : unused));
        // The reader's status is the result, success or not.
        return static_cast<int32_t>(reply.Status());
    });
}

} // extern "C"
