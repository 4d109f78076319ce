/* Asks a Tervik QRD500 reader for its version through libTarnet.
 *
 *   cc tarnet-version.c $(pkg-config --cflags --libs tarnet) -o tarnet-version
 *   ./tarnet-version 1        (COM1; see TAGMETER_COM_PORTS)
 */
#include <Tarnet.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const int port = argc > 1 ? atoi(argv[1]) : 1;
    const int readerAddress = argc > 2 ? atoi(argv[2]) : 63;

    /* 1 when the port is open. */
    if (QRD_Open(port, 115200) != 1) {
        fprintf(stderr, "cannot open COM%d\n", port);
        return 1;
    }
    VersionRecord version;
    const int32_t result = QRD_getVersion(readerAddress, 0, &version);
    if (result < 0) {
        fprintf(stderr, "no version from reader %d on COM%d: error %d\n", readerAddress, port, (int)result);
        QRD_Close();
        return 1;
    }
    printf("reader %d on COM%d: firmware %X.%02X, device type %d\n", readerAddress, port, version.head[0],
           version.head[1], (int)version.deviceType);
    QRD_Close();
    return 0;
}
