/* Public C interface of the Tarnet bus library. Every function returns a signed 32-bit result; negative
 * values are failure codes. Integer arguments are signed 32-bit; byte-sized fields take the argument's low
 * byte. */
#ifndef TARNET_H
#define TARNET_H

#include "TarnetRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Failure codes. A reader's error status s (0x20..0xFF) is returned as -(3000 + s). */
#define QRD_E_LINK (-1000)           /* three tries to send failed; wrong reply command (general family) */
#define QRD_E_UNEXPECTED (-1001)     /* unexpected failure, general family */
#define QRD_E_BUSY (-1002)           /* another exchange is running */
#define QRD_E_CLOSED (-1003)         /* the link is closed */
#define QRD_E_NOREPLY (-1004)        /* no reply, incomplete frame, wrong reader, bad checksum, busy line */
#define QRD_E_MEMORY (-1005)         /* internal failure, general family */
#define QRD_E_NOMESSAGE (-1006)      /* the listener queue is empty */
#define QRD_E_LISTENING (-1007)      /* the listener already runs */
#define QRD_E_ARGUMENT (-1008)       /* argument out of range, general family */
#define QRD_E_NOLISTENER (-1009)     /* no listener runs */
#define QRD_E_TAG (-2000)            /* wrong reply command or malformed reply, tag family */
#define QRD_E_TAG_UNEXPECTED (-2001) /* unexpected failure, tag family */
#define QRD_E_TAG_ARGUMENT (-2008)   /* argument out of range, or a reply code the tables do not know */
#define QRD_E_RADIOLIB (-3001)       /* the radio library or one of its entry points is missing or failed */
#define QRD_E_STATUS_BASE (-3000)

/* On Windows, Tarnet.def names the exports: undecorated, in the platform's one C calling convention. */
#if defined(TARNET_BUILDING) && !defined(_WIN32)
#define TARNET_API __attribute__((visibility("default")))
#else
#define TARNET_API
#endif

/* Link control */
TARNET_API int32_t QRD_Open(int32_t port, int32_t baud);
TARNET_API int32_t QRD_Close(void);
TARNET_API int32_t QRD_IsOpen(void);
TARNET_API int32_t QRD_ModeSet(int32_t baud);
TARNET_API int32_t QRD_getTimeout(void);
TARNET_API int32_t QRD_setTimeout(int32_t milliseconds);
TARNET_API uint8_t QRD_getSourceAddress(void);
TARNET_API uint8_t QRD_setSourceAddress(int32_t address);
TARNET_API int32_t QRD_OpenNetwork(const char* host, int32_t port);
TARNET_API int32_t QRD_CloseNetwork(void);
TARNET_API int32_t QRD_selRadio(int32_t radio);
TARNET_API int32_t QRD_closeRadio(void);
TARNET_API int32_t QRD_attachedRadios(void);
TARNET_API int32_t QRD_RoutingON(const uint8_t* router, int32_t count);
TARNET_API int32_t QRD_RoutingOFF(void);

/* How the library kept replies in step with their requests, counted since it was loaded. */
typedef struct LinkStatistics {
    int32_t resyncs;         /* marker requests sent after a missed or doubtful reply */
    int32_t resyncFailures;  /* of them, those whose marker reply never came */
    int32_t droppedReplies;  /* replies owed to earlier requests, or sent unasked, that were dropped */
    int32_t droppedMessages; /* listener messages dropped, oldest first, because the queue was full */
} LinkStatistics;
/* 0, or QRD_E_ARGUMENT when `out` is null. */
TARNET_API int32_t QRD_getLinkStatistics(LinkStatistics* out);

/* Tag commands used by the application */
TARNET_API int32_t QRD_Reset(int32_t address);
TARNET_API int32_t QRD_getVersion(int32_t address, int32_t selector, VersionRecord* out);
TARNET_API int32_t QRD_OnOff_UHF_carrier(int32_t address, int32_t mode);
TARNET_API int32_t QRD_Trigger(int32_t address, int32_t time, uint8_t* countedOut);
TARNET_API int32_t QRD_Inventar(int32_t address, int32_t mode, TransponderRecord* out);
TARNET_API int32_t QRD_readBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                 const uint8_t* id, int32_t idLength, TransponderRecord* out);
TARNET_API int32_t QRD_writeBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                  int32_t blockSize, const uint8_t* id, int32_t idLength,
                                  const uint8_t* blockData);
TARNET_API int32_t QRD_TagFunction(int32_t address, int32_t tagType, int32_t idLength, const uint8_t* id,
                                   int32_t functionLength, const uint8_t* functionData, uint8_t* countedOut);

/* Listener and message polling */
TARNET_API int32_t QRD_startListener(void);
TARNET_API int32_t QRD_stopListener(void);
TARNET_API int32_t QRD_Listener(MessageRecord* out);
TARNET_API int32_t QRD_Polling(int32_t address, MessageRecord* out);

/* Reader management */
TARNET_API int32_t QRD_getActive(int32_t address, VersionRecord* out);
TARNET_API int32_t QRD_setAddress(int32_t deviceNumber, int32_t deviceType, int32_t newAddress);
TARNET_API int32_t QRD_Mode(int32_t address, int32_t mode);
TARNET_API int32_t QRD_BaudRateChange(int32_t address, int32_t rateIndex);
TARNET_API int32_t QRD_MessageSwitch(int32_t address, int32_t form);
TARNET_API int32_t QRD_ResetStatus(int32_t address);
TARNET_API int32_t QRD_setOutputs(int32_t address, int32_t duration, int32_t out1, int32_t out2, int32_t out3,
                                  int32_t out4, int32_t out5, int32_t out6, int32_t out7, int32_t out8);
TARNET_API int32_t QRD_setTimer(int32_t address, int32_t timer, int32_t time);
TARNET_API int32_t QRD_HiresTimestamp(int32_t address, uint8_t* countedOut);
TARNET_API int32_t QRD_getStatus(int32_t address, uint8_t* countedOut);
TARNET_API int32_t QRD_RF_Diagnose(int32_t address, uint8_t* countedOut);
TARNET_API int32_t QRD_GetTiming(int32_t address, uint8_t* sixBytesOut);
TARNET_API int32_t QRD_configuration(int32_t address, int32_t mode, int32_t parameter, int32_t valueLength,
                                     const uint8_t* value, ConfigRecord* out);

/* Transponder security, AFI and file commands */
TARNET_API int32_t QRD_setSecurity(int32_t address, int32_t mode, int32_t tagType, int32_t parameter,
                                   const uint8_t* data, int32_t dataLength, int32_t* resultOut);
TARNET_API int32_t QRD_WriteAFI(int32_t address, int32_t tagType, const uint8_t* id, int32_t idLength,
                                int32_t afi);
TARNET_API int32_t QRD_openFileOperation(int32_t address, int32_t dataLength, const uint8_t* data);
TARNET_API int32_t QRD_readFileOperation(int32_t address, int32_t block, int32_t keyKind, int32_t keyNumber,
                                         uint8_t* countedOut);
TARNET_API int32_t QRD_writeFileOperation(int32_t address, int32_t block, int32_t keyKind, int32_t keyNumber,
                                          int32_t dataLength, const uint8_t* data);
TARNET_API int32_t QRD_closeFileOperation(int32_t address);
TARNET_API int32_t QRD_changeMifareKeys(int32_t address, int32_t firstSelector, int32_t secondSelector,
                                        int32_t keyNumber, int32_t keyLength, const uint8_t* key);

#ifdef __cplusplus
}
#endif

#endif
