/* Asks a Tervik QRD500 reader on a serial port for its version through libTarnet.
 *
 *   cc tarnet-version.c $(pkg-config --cflags --libs tarnet) -o tarnet-version
 *   ./tarnet-version [COM-NUMBER [READER-ADDRESS]]      (defaults: COM1, reader 63)
 *
 * COM n is entry n of the colon-separated list in TAGMETER_COM_PORTS when it is set, otherwise the n-th
 * serial port of the system, sorted by device path.
 */
#include "tarnet-example.h"

#include <Tarnet.h>

#include <stdio.h>

int main(int argc, char** argv) {
    long port = 1;
    long readerAddress = 63;
    if ((argc > 1 && example_number("COM-NUMBER", argv[1], 1, 255, &port) != 0) ||
        (argc > 2 && example_number("READER-ADDRESS", argv[2], 1, 253, &readerAddress) != 0)) {
        return 2;
    }

    /* QRD_Open returns 1 when the port is open, 0 when not; the readers' bus runs at 115200 baud. */
    if (QRD_Open((int32_t)port, 115200) != 1) {
        fprintf(stderr, "cannot open COM%ld\n", port);
        return 1;
    }
    /* Reader commands return 0 or a negative code; the record is ours, the library fills it. */
    VersionRecord version;
    const int32_t result = QRD_getVersion((int32_t)readerAddress, 0, &version);
    if (result < 0) {
        char what[64];
        snprintf(what, sizeof what, "no version from reader %ld on COM%ld", readerAddress, port);
        tarnet_print_failure(what, result);
        QRD_Close();
        return 1;
    }
    printf("reader %ld on COM%ld: firmware %X.%02X, device type %d\n", readerAddress, port, version.head[0],
           version.head[1], (int)version.deviceType);
    QRD_Close();
    return 0;
}
