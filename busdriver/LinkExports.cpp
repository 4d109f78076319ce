// Link control exports: open and close the serial, TCP and radio links; source address, reply time-out and
// routing. None of them sends a frame or looks at the busy flag.
#include "BusLink.h"
#include "Tarnet.h"

using tarnet::TheBusLink;

namespace {

// Keeps exceptions from crossing the C boundary: whatever the body throws becomes the result 0.
template <typename Body> int32_t Guard(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

} // namespace

extern "C" {

TARNET_API int32_t QRD_Open(int32_t port, int32_t baud) {
    return Guard([&] { return TheBusLink().OpenSerial(port, baud); });
}

TARNET_API int32_t QRD_Close(void) {
    return Guard([] { return TheBusLink().CloseSerial(); });
}

TARNET_API int32_t QRD_IsOpen(void) {
    return TheBusLink().SerialIsOpen();
}

TARNET_API int32_t QRD_ModeSet(int32_t baud) {
    return Guard([&] { return TheBusLink().SetSerialBaud(baud); });
}

TARNET_API int32_t QRD_getTimeout(void) {
    return TheBusLink().ReplyTimeout();
}

TARNET_API int32_t QRD_setTimeout(int32_t milliseconds) {
    return TheBusLink().SetReplyTimeout(milliseconds);
}

TARNET_API uint8_t QRD_getSourceAddress(void) {
    return TheBusLink().SourceAddress();
}

// Takes the low byte of the argument, so 0x1FF sets 0xFF, and returns the address read back after
// the change.
TARNET_API uint8_t QRD_setSourceAddress(int32_t address) {
    TheBusLink().SetSourceAddress(static_cast<uint8_t>(address));
    return TheBusLink().SourceAddress();
}

TARNET_API int32_t QRD_OpenNetwork(const char* host, int32_t port) {
    return Guard([&] { return TheBusLink().OpenNetwork(host, port); });
}

TARNET_API int32_t QRD_CloseNetwork(void) {
    return Guard([] { return TheBusLink().CloseNetwork(); });
}

TARNET_API int32_t QRD_selRadio(int32_t radio) {
    return Guard([&] { return TheBusLink().SelectRadio(radio); });
}

TARNET_API int32_t QRD_closeRadio(void) {
    return Guard([] { return TheBusLink().CloseRadio(); });
}

TARNET_API int32_t QRD_attachedRadios(void) {
    return TheBusLink().AttachedRadios();
}

// With count 1 the router address is replaced; with count 0 the address set earlier is kept and
// routing is just switched on. Any other count, or a null pointer with count 1, returns 0 and
// changes nothing.
TARNET_API int32_t QRD_RoutingON(const uint8_t* router, int32_t count) {
    if (count < 0 || count > 1 || (count == 1 && router == nullptr)) {
        return 0;
    }
    // The whole setting is read, changed and written back, so a field not touched here keeps its
    // value.
    tarnet::Routing routing = TheBusLink().RoutingSetting();
    if (count == 1) {
        routing.router = router[0];
    }
    routing.on = true;
    TheBusLink().SetRouting(routing);
    return 1;
}

// Clears just the switch. The router address survives, so a later QRD_RoutingON with count 0 uses
// it again.
TARNET_API int32_t QRD_RoutingOFF(void) {
    tarnet::Routing routing = TheBusLink().RoutingSetting();
    routing.on = false;
    TheBusLink().SetRouting(routing);
    return 1;
}

} // extern "C"
