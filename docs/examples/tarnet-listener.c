/* Listens for the messages a Tervik QRD500 reader sends on its own (transponder messages when a tag enters
 * its field in a message mode, status messages) through libTarnet's listener.
 *
 *   cc tarnet-listener.c $(pkg-config --cflags --libs tarnet) -o tarnet-listener
 *   ./tarnet-listener LINK [SECONDS [READER-ADDRESS]]   (defaults: 5 seconds, reader 63)
 *
 * LINK is a COM number (1 is COM1, see TAGMETER_COM_PORTS) or HOST:PORT for a reader behind a TCP port.
 * Without a reader at hand, `tagsim --reader tervik --message-every 500` simulates one in a message mode.
 * The listener reads the link in a thread of the library between commands; every command stops it and drops
 * the messages not yet taken, so this program sends none while it listens.
 */
#define _POSIX_C_SOURCE 200809L

#include "tarnet-example.h"

#include <Tarnet.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

static double seconds_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void print_bytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        printf("%02X", bytes[i]);
    }
}

static void print_message(const MessageRecord* m) {
    switch (m->kind) {
    case TARNET_MESSAGE_LONG:
    case TARNET_MESSAGE_SHORT:
        printf("transponder message (%s form): type %d, ID ",
               m->kind == TARNET_MESSAGE_LONG ? "long" : "short", (int)m->tagType);
        print_bytes(m->id, m->idLength);
        printf("\n");
        break;
    case TARNET_MESSAGE_STATUS:
        printf("status message: ");
        print_bytes(m->blockData, m->blockSize);
        printf("\n");
        break;
    default:
        printf("message of kind %d\n", m->kind);
        break;
    }
}

/* Opens COM n or HOST:PORT; 1 when open. */
static int open_link(const char* link, int* overTcp) {
    const char* colon = strrchr(link, ':');
    long number = 0;
    if (colon == NULL) {
        *overTcp = 0;
        return example_number("COM number", link, 1, 255, &number) == 0 &&
               QRD_Open((int32_t)number, 115200) == 1;
    }
    char host[256];
    const size_t hostLength = (size_t)(colon - link);
    if (hostLength == 0 || hostLength >= sizeof host ||
        example_number("TCP port", colon + 1, 1, 65535, &number) != 0) {
        return 0;
    }
    memcpy(host, link, hostLength);
    host[hostLength] = '\0';
    *overTcp = 1;
    return QRD_OpenNetwork(host, (int32_t)number) == 1;
}

static int listen_for(double seconds) {
    int32_t result = QRD_startListener();
    if (result < 0) {
        tarnet_print_failure("starting the listener", result);
        return -1;
    }
    int messages = 0;
    const double end = seconds_now() + seconds;
    while (seconds_now() < end) {
        MessageRecord message;
        memset(&message, 0, sizeof message);
        result = QRD_Listener(&message);
        if (result == QRD_E_NOMESSAGE) {
            /* Nothing waiting: look again in 50 ms. */
            nanosleep(&(struct timespec){0, 50 * 1000 * 1000}, NULL);
            continue;
        }
        if (result < 0) {
            tarnet_print_failure("taking a message", result);
            QRD_stopListener();
            return -1;
        }
        print_message(&message);
        ++messages;
    }
    result = QRD_stopListener();
    if (result < 0) {
        tarnet_print_failure("stopping the listener", result);
        return -1;
    }
    return messages;
}

int main(int argc, char** argv) {
    long seconds = 5;
    long readerAddress = 63;
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s COM-NUMBER|HOST:PORT [SECONDS [READER-ADDRESS]]\n", argv[0]);
        return 2;
    }
    if ((argc > 2 && example_number("SECONDS", argv[2], 0, 86400, &seconds) != 0) ||
        (argc > 3 && example_number("READER-ADDRESS", argv[3], 1, 253, &readerAddress) != 0)) {
        return 2;
    }
    int overTcp = 0;
    if (!open_link(argv[1], &overTcp)) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    /* One command first: the reader is there (and over TCP has taken the connection). */
    VersionRecord version;
    int32_t result = QRD_getActive((int32_t)readerAddress, &version);
    int status = 1;
    if (result < 0) {
        tarnet_print_failure("reader not there", result);
    } else {
        printf("reader %ld answers; listening for %ld s\n", readerAddress, seconds);
        fflush(stdout);
        const int messages = listen_for((double)seconds);
        if (messages >= 0) {
            printf("%d message%s\n", messages, messages == 1 ? "" : "s");
            status = 0;
        }
    }
    if (overTcp) {
        QRD_CloseNetwork();
    } else {
        QRD_Close();
    }
    return status;
}
