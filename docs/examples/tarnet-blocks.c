/* Finds the tag in the field of a Tervik QRD500 reader, reads four of its blocks, writes one block, reads
 * it back and puts the old value back, through libTarnet.
 *
 *   cc tarnet-blocks.c $(pkg-config --cflags --libs tarnet) -o tarnet-blocks
 *   ./tarnet-blocks [COM-NUMBER [READER-ADDRESS [FIRST-BLOCK]]]   (defaults: COM1, reader 63, block 200)
 *
 * Blocks are numbered as the reader numbers them; on the sensor tag one block is one 16-bit word and
 * block bank * 64 + word, so block 200 is word 8 of the USER bank.
 */
#include "tarnet-example.h"

#include <Tarnet.h>

#include <stdio.h>
#include <string.h>

enum { kSensorTagType = 5, kBlocksToRead = 4 };

/* Reads `count` blocks from `first` into `out` (room for `room` bytes); returns the bytes read or a
 * negative code. */
static int32_t read_blocks(int32_t reader, const TransponderRecord* tag, int32_t first, int32_t count,
                           uint8_t* out, size_t room) {
    TransponderRecord answer;
    const int32_t result =
        QRD_readBlock(reader, count, kSensorTagType, first, tag->id, tag->idLength, &answer);
    if (result < 0) {
        return result;
    }
    /* The reply says how many blocks of how many bytes it holds; use no more than that. */
    const size_t bytes = (size_t)answer.blockCount * answer.blockSize;
    if (answer.blockCount != count || bytes > room || bytes > sizeof answer.blockData) {
        return QRD_E_TAG;
    }
    memcpy(out, answer.blockData, bytes);
    return (int32_t)bytes;
}

static void print_bytes(const char* label, const uint8_t* bytes, size_t count) {
    printf("%s", label);
    for (size_t i = 0; i < count; ++i) {
        printf("%s%02X", i % 2 == 0 ? " " : "", bytes[i]);
    }
    printf("\n");
}

static int run(int32_t reader, int32_t first) {
    char what[96];

    /* Inventory (mode 0): the tag's type, format and ID, needed to address it. */
    TransponderRecord tag;
    memset(&tag, 0, sizeof tag);
    int32_t result = QRD_Inventar(reader, 0, &tag);
    if (result < 0) {
        tarnet_print_failure("inventory", result);
        return 1;
    }
    if (tag.idLength == 0) {
        fprintf(stderr, "inventory: no tag in the field\n");
        return 1;
    }
    print_bytes("tag ID", tag.id, tag.idLength);

    uint8_t blocks[kBlocksToRead * 2];
    result = read_blocks(reader, &tag, first, kBlocksToRead, blocks, sizeof blocks);
    if (result < 0) {
        snprintf(what, sizeof what, "reading blocks %d to %d", (int)first, (int)first + kBlocksToRead - 1);
        tarnet_print_failure(what, result);
        return 1;
    }
    snprintf(what, sizeof what, "blocks %d to %d:", (int)first, (int)first + kBlocksToRead - 1);
    print_bytes(what, blocks, (size_t)result);

    /* Write one block of two bytes: the old value with its bits turned over, so that it surely changes. */
    const uint8_t old[2] = {blocks[0], blocks[1]};
    const uint8_t changed[2] = {(uint8_t)~old[0], (uint8_t)~old[1]};
    result = QRD_writeBlock(reader, 1, kSensorTagType, first, 2, tag.id, tag.idLength, changed);
    if (result < 0) {
        snprintf(what, sizeof what, "writing block %d", (int)first);
        tarnet_print_failure(what, result);
        return 1;
    }
    uint8_t readBack[2];
    result = read_blocks(reader, &tag, first, 1, readBack, sizeof readBack);
    if (result < 0) {
        snprintf(what, sizeof what, "reading block %d back", (int)first);
        tarnet_print_failure(what, result);
        return 1;
    }
    printf("block %d: wrote %02X%02X, read back %02X%02X\n", (int)first, changed[0], changed[1], readBack[0],
           readBack[1]);
    if (memcmp(readBack, changed, sizeof changed) != 0) {
        fprintf(stderr, "block %d does not hold what was written\n", (int)first);
        return 1;
    }

    result = QRD_writeBlock(reader, 1, kSensorTagType, first, 2, tag.id, tag.idLength, old);
    if (result < 0) {
        snprintf(what, sizeof what, "putting block %d back", (int)first);
        tarnet_print_failure(what, result);
        return 1;
    }
    printf("block %d: %02X%02X put back\n", (int)first, old[0], old[1]);
    return 0;
}

int main(int argc, char** argv) {
    long port = 1;
    long readerAddress = 63;
    long first = 200;
    /* The block number is one byte on the wire. */
    if ((argc > 1 && example_number("COM-NUMBER", argv[1], 1, 255, &port) != 0) ||
        (argc > 2 && example_number("READER-ADDRESS", argv[2], 1, 253, &readerAddress) != 0) ||
        (argc > 3 && example_number("FIRST-BLOCK", argv[3], 0, 255 - kBlocksToRead + 1, &first) != 0)) {
        return 2;
    }
    if (QRD_Open((int32_t)port, 115200) != 1) {
        fprintf(stderr, "cannot open COM%ld\n", port);
        return 1;
    }
    const int status = run((int32_t)readerAddress, (int32_t)first);
    QRD_Close();
    return status;
}
