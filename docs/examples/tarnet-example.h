/* Small helpers shared by the Tarnet examples: what a result code means, and reading numbers from the
 * command line. Copy this file along with the example you start from. */
#ifndef TARNET_EXAMPLE_H
#define TARNET_EXAMPLE_H

#include <Tarnet.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

/* The name and meaning of a negative result of a reader command. A reader's own error status s comes back
 * as -(3000 + s); such codes give NULL here, see tarnet_print_failure. */
static inline const char* tarnet_result_text(int32_t code) {
    switch (code) {
    case QRD_E_LINK:
        return "QRD_E_LINK: sending failed three times, or a reply of another command";
    case QRD_E_UNEXPECTED:
        return "QRD_E_UNEXPECTED: unexpected failure in the library";
    case QRD_E_BUSY:
        return "QRD_E_BUSY: another command is running on the link";
    case QRD_E_CLOSED:
        return "QRD_E_CLOSED: the link is closed";
    case QRD_E_NOREPLY:
        return "QRD_E_NOREPLY: no reply, an incomplete one, another reader's or a bad checksum";
    case QRD_E_MEMORY:
        return "QRD_E_MEMORY: internal failure in the library";
    case QRD_E_NOMESSAGE:
        return "QRD_E_NOMESSAGE: no message waiting";
    case QRD_E_LISTENING:
        return "QRD_E_LISTENING: the listener already runs";
    case QRD_E_ARGUMENT:
        return "QRD_E_ARGUMENT: an argument is out of range";
    case QRD_E_NOLISTENER:
        return "QRD_E_NOLISTENER: no listener runs";
    case QRD_E_TAG:
        return "QRD_E_TAG: a reply of another command, or a malformed one";
    case QRD_E_TAG_UNEXPECTED:
        return "QRD_E_TAG_UNEXPECTED: unexpected failure in a tag command";
    case QRD_E_TAG_ARGUMENT:
        return "QRD_E_TAG_ARGUMENT: an argument is out of range, or the reply holds an unknown code";
    case QRD_E_RADIOLIB:
        return "QRD_E_RADIOLIB: the radio library is missing or failed";
    default:
        return NULL;
    }
}

/* Prints "<what>: error <code> (<meaning>)" on standard error. */
static inline void tarnet_print_failure(const char* what, int32_t code) {
    const char* text = tarnet_result_text(code);
    if (text != NULL) {
        fprintf(stderr, "%s: error %d (%s)\n", what, (int)code, text);
    } else if (code <= QRD_E_STATUS_BASE - 0x20 && code >= QRD_E_STATUS_BASE - 0xFF) {
        fprintf(stderr, "%s: error %d (the reader answered with error status 0x%02X)\n", what, (int)code,
                (unsigned)(QRD_E_STATUS_BASE - code));
    } else {
        fprintf(stderr, "%s: error %d (unknown code)\n", what, (int)code);
    }
}

/* Reads the whole decimal number `text` into `out` when it lies in [low, high]; returns 0 then, else -1
 * after saying why on standard error. */
static inline int example_number(const char* name, const char* text, long low, long high, long* out) {
    char* end = NULL;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        fprintf(stderr, "%s must be a number from %ld to %ld, not \"%s\"\n", name, low, high, text);
        return -1;
    }
    *out = value;
    return 0;
}

#endif
