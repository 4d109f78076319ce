/* Asks a Tervik QRD500 reader behind a TCP port (a serial-to-Ethernet server, or tagsim --tcp) for its
 * version through libTarnet.
 *
 *   cc tarnet-version-tcp.c $(pkg-config --cflags --libs tarnet) -o tarnet-version-tcp
 *   ./tarnet-version-tcp HOST PORT [READER-ADDRESS]      (default reader 63)
 *
 * Over TCP a silent reader costs about 10 seconds before QRD_E_NOREPLY, whatever QRD_setTimeout says.
 */
#include "tarnet-example.h"

#include <Tarnet.h>

#include <stdio.h>

int main(int argc, char** argv) {
    long tcpPort = 0;
    long readerAddress = 63;
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s HOST PORT [READER-ADDRESS]\n", argv[0]);
        return 2;
    }
    const char* host = argv[1];
    if (example_number("PORT", argv[2], 1, 65535, &tcpPort) != 0 ||
        (argc > 3 && example_number("READER-ADDRESS", argv[3], 1, 253, &readerAddress) != 0)) {
        return 2;
    }

    /* QRD_OpenNetwork returns 1 when connected, 0 when not (no such host, nobody listening). */
    if (QRD_OpenNetwork(host, (int32_t)tcpPort) != 1) {
        fprintf(stderr, "cannot connect to %s:%ld\n", host, tcpPort);
        return 1;
    }
    VersionRecord version;
    const int32_t result = QRD_getVersion((int32_t)readerAddress, 0, &version);
    if (result < 0) {
        char what[320];
        snprintf(what, sizeof what, "no version from reader %ld at %s:%ld", readerAddress, host, tcpPort);
        tarnet_print_failure(what, result);
        QRD_CloseNetwork();
        return 1;
    }
    printf("reader %ld at %s:%ld: firmware %X.%02X, device type %d\n", readerAddress, host, tcpPort,
           version.head[0], version.head[1], (int)version.deviceType);
    /* A TCP link is closed with QRD_CloseNetwork, a serial one with QRD_Close. */
    QRD_CloseNetwork();
    return 0;
}
