/**
 * @file TarnetRecords.h
 * @brief Records that the Tarnet library fills in the caller's memory.
 *
 * Plain C layouts with natural alignment; 32-bit integers are little-endian on every platform the library
 * runs on. The caller owns every record; the library writes it only during the call it is given to, and only
 * when the reply fits it whole.
 */
#ifndef TARNET_RECORDS_H
#define TARNET_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Filled by QRD_getVersion() and QRD_getActive() from the reply data d0..d9 (12 bytes). */
typedef struct VersionRecord {
    uint8_t head[4];    /**< d0..d3 as received */
    int32_t deviceType; /**< d4, d5 through the device type table; -1 when unknown */
    uint8_t tail[4];    /**< d6..d9 as received */
} VersionRecord;

/** Longest transponder ID a record holds, in bytes. */
#define TARNET_ID_MAX 120
/** Size of a TransponderRecord and a MessageRecord: 268 bytes, 122 of them block data. */
#define TARNET_TRANSPONDER_RECORD_SIZE 268
/** Room for block data in a TransponderRecord or MessageRecord, in bytes (122). */
#define TARNET_BLOCK_DATA_MAX (TARNET_TRANSPONDER_RECORD_SIZE - 146)

/** Filled by QRD_Inventar() (offsets 0..133) and QRD_readBlock() (all); n is the ID length. */
typedef struct TransponderRecord {
    uint8_t header[3];                        /**< d0..d2 */
    uint8_t spare;                            /**< not written */
    int32_t tagType;                          /**< d3 through the transponder type table */
    int32_t format;                           /**< d4 through the format table */
    uint8_t headerByte;                       /**< d5 */
    uint8_t idLength;                         /**< d6 */
    uint8_t id[TARNET_ID_MAX];                /**< d7..d(6+n) */
    uint8_t blockCount;                       /**< d(7+n) */
    int32_t blockType;                        /**< d(8+n) through the transponder type table */
    int32_t blockFormat;                      /**< d(9+n) through the format table */
    uint8_t blockHeader;                      /**< d(10+n) */
    uint8_t blockSize;                        /**< d(11+n), bytes per block */
    uint8_t blockData[TARNET_BLOCK_DATA_MAX]; /**< d(12+n) onwards */
} TransponderRecord;

/** Size of a CountedBytes buffer: a count byte and room for 123 bytes. */
#define TARNET_COUNTED_BYTES_SIZE 124
/** A counted byte buffer: byte 0 is the count c, bytes 1..c the reply bytes. Functions that take a
 *  `uint8_t* countedOut` write into one; a reply that would not fit is refused, nothing written. */
typedef uint8_t CountedBytes[TARNET_COUNTED_BYTES_SIZE];

/** @name Message kinds (MessageRecord::kind)
 * @{ */
/** Poll reply: no message pending. */
#define TARNET_MESSAGE_NOTHING 0
/** Transponder message, long form (command 0x41). */
#define TARNET_MESSAGE_LONG 1
/** Transponder message, short form (command 0x40). */
#define TARNET_MESSAGE_SHORT 2
/** Status message (command 0x0D). */
#define TARNET_MESSAGE_STATUS 3
/** @} */
/** Filled by QRD_Listener() and QRD_Polling(). Same offsets as TransponderRecord from byte 4 on; the caller
 *  provides the whole record. Fields that a message kind does not name keep their contents. */
typedef struct MessageRecord {
    uint8_t kind;                             /**< TARNET_MESSAGE_... */
    uint8_t header[3];                        /**< header bytes */
    int32_t tagType;                          /**< transponder type number, -1 when unknown */
    int32_t format;                           /**< format number (long form) or format byte (short form) */
    uint8_t headerByte;                       /**< header byte of the transponder part */
    uint8_t idLength;                         /**< bytes in id */
    uint8_t id[TARNET_ID_MAX];                /**< transponder ID */
    uint8_t blockCount;                       /**< blocks in blockData */
    int32_t blockType;                        /**< type number, or the byte as received for block format 3 */
    int32_t blockFormat;                      /**< format number, -1 when unknown */
    uint8_t blockHeader;                      /**< header byte of the block part */
    uint8_t blockSize;                        /**< bytes per block, or the data length of a status message */
    uint8_t blockData[TARNET_BLOCK_DATA_MAX]; /**< block data, or the data of a status message */
} MessageRecord;

/** Longest configuration value a ConfigRecord holds, in bytes. */
#define TARNET_CONFIG_VALUE_MAX 121
/** Filled by QRD_configuration(): command and status always, the rest only when the status is below 0x20 and
 *  data came. */
typedef struct ConfigRecord {
    uint8_t command;                        /**< command code of the reply */
    uint8_t status;                         /**< status of the reply */
    uint8_t parameter;                      /**< first reply data byte: the parameter answered */
    uint8_t value[TARNET_CONFIG_VALUE_MAX]; /**< reply data from the second byte on */
    int32_t valueLength;                    /**< bytes in value */
} ConfigRecord;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(VersionRecord) == 12, "VersionRecord is 12 bytes");
static_assert(offsetof(VersionRecord, deviceType) == 4, "");
static_assert(offsetof(VersionRecord, tail) == 8, "");
static_assert(offsetof(TransponderRecord, tagType) == 4, "");
static_assert(offsetof(TransponderRecord, format) == 8, "");
static_assert(offsetof(TransponderRecord, headerByte) == 12, "");
static_assert(offsetof(TransponderRecord, idLength) == 13, "");
static_assert(offsetof(TransponderRecord, id) == 14, "");
static_assert(offsetof(TransponderRecord, blockCount) == 134, "");
static_assert(offsetof(TransponderRecord, blockType) == 136, "");
static_assert(offsetof(TransponderRecord, blockFormat) == 140, "");
static_assert(offsetof(TransponderRecord, blockHeader) == 144, "");
static_assert(offsetof(TransponderRecord, blockSize) == 145, "");
static_assert(offsetof(TransponderRecord, blockData) == 146, "");
static_assert(sizeof(TransponderRecord) == TARNET_TRANSPONDER_RECORD_SIZE, "TransponderRecord is 268 bytes");
static_assert(offsetof(MessageRecord, header) == 1, "");
static_assert(offsetof(MessageRecord, tagType) == 4, "");
static_assert(offsetof(MessageRecord, format) == 8, "");
static_assert(offsetof(MessageRecord, headerByte) == 12, "");
static_assert(offsetof(MessageRecord, idLength) == 13, "");
static_assert(offsetof(MessageRecord, id) == 14, "");
static_assert(offsetof(MessageRecord, blockCount) == 134, "");
static_assert(offsetof(MessageRecord, blockType) == 136, "");
static_assert(offsetof(MessageRecord, blockFormat) == 140, "");
static_assert(offsetof(MessageRecord, blockHeader) == 144, "");
static_assert(offsetof(MessageRecord, blockSize) == 145, "");
static_assert(offsetof(MessageRecord, blockData) == 146, "");
static_assert(sizeof(MessageRecord) == TARNET_TRANSPONDER_RECORD_SIZE, "MessageRecord is 268 bytes");
static_assert(offsetof(ConfigRecord, status) == 1, "");
static_assert(offsetof(ConfigRecord, parameter) == 2, "");
static_assert(offsetof(ConfigRecord, value) == 3, "");
static_assert(offsetof(ConfigRecord, valueLength) == 124, "");
static_assert(sizeof(ConfigRecord) == 128, "ConfigRecord is 128 bytes");
#endif

#endif
