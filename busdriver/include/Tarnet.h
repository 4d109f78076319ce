/**
 * @file Tarnet.h
 * @brief Public C interface of the Tarnet bus library.
 *
 * Every function returns a signed 32-bit result; negative values are failure codes (@ref codes). Integer
 * arguments are signed 32-bit; addresses and the other byte-sized fields take the argument's low byte.
 * The library keeps one link per process; see @ref threads for which calls may run at the same time.
 */
#ifndef TARNET_H
#define TARNET_H

#include "TarnetRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @name Failure codes
 * See @ref codes. A reader's error status s (0x20..0xFF) is returned as -(3000 + s).
 * @{ */
/** Three tries to send failed, or no link was ever opened; in the general family also a reply with another
 * command than the request's. */
#define QRD_E_LINK (-1000)
/** An unexpected failure inside a general-family command or a listener call. */
#define QRD_E_UNEXPECTED (-1001)
/** Another thread's command is exchanging frames on the link; nothing was sent. The call does not wait. */
#define QRD_E_BUSY (-1002)
/** The link was closed (QRD_Close(), a port that went away) or the last open failed; nothing was sent. */
#define QRD_E_CLOSED (-1003)
/** No whole, checked reply from the addressed reader within the reply time-out: silence, a cut frame, another
 * responder, a checksum failure on every try, a line busy with foreign traffic, or a marker request (@ref
 * step) that got no reply. On a line in doubt (@ref step) also: no two replies to a command's request that
 * agree, or a command whose answer cannot be confirmed. */
#define QRD_E_NOREPLY (-1004)
/** An internal failure of a general-family command, or a reply or message whose fields do not fit the
 * caller's record. */
#define QRD_E_MEMORY (-1005)
/** QRD_Listener(): the listener's queue is empty. */
#define QRD_E_NOMESSAGE (-1006)
/** QRD_startListener(): the listener already runs. */
#define QRD_E_LISTENING (-1007)
/** An argument out of range in a general-family call; nothing was sent. */
#define QRD_E_ARGUMENT (-1008)
/** QRD_Listener(): no listener runs (never started, or stopped by a command since). */
#define QRD_E_NOLISTENER (-1009)
/** Tag family: a reply with another command than the request's, or a reply that does not answer the request
 * (length, count, piece); nothing of it was copied. */
#define QRD_E_TAG (-2000)
/** An unexpected failure inside a tag-family command. */
#define QRD_E_TAG_UNEXPECTED (-2001)
/** Tag family: an argument out of range (nothing was sent), or a type or format code in the reply that the
 * library's tables do not know. */
#define QRD_E_TAG_ARGUMENT (-2008)
/** The radio library, or the entry point a call needs, is missing or failed. */
#define QRD_E_RADIOLIB (-3001)
/** Base of the reader status failures: a reply with error status s (0x20..0xFF) gives QRD_E_STATUS_BASE - s,
 *  i.e. -(3000 + s). Error statuses start at 0x20, so QRD_E_RADIOLIB (-3001) is never one of them. */
#define QRD_E_STATUS_BASE (-3000)
/** @} */

/** Marks the library's exports. On Windows, Tarnet.def names the exports: undecorated, in the platform's one
 *  C calling convention. */
#if defined(TARNET_BUILDING) && !defined(_WIN32)
#define TARNET_API __attribute__((visibility("default")))
#else
#define TARNET_API
#endif

/** @name Link control
 * Open and close the serial, TCP and radio links; reply time-out, source address and routing. None of these
 * sends a frame or takes the busy flag, so they may be called from any thread, also while a command runs in
 * another one (which may then fail with QRD_E_CLOSED, QRD_E_NOREPLY or QRD_E_LINK). Opening one kind of link
 * closes the others: the library has one link at a time.
 * @{ */

/**
 * @brief Opens a serial port as the link, raw 8N1.
 *
 * Closes an open TCP connection or radio first; a serial port that is open already is opened anew with the
 * settings asked for. COM numbers count from 1: COM n is the n-th entry of the colon-separated list in the
 * environment variable `TAGMETER_COM_PORTS`, or else of the system's serial ports in name order. Sends
 * nothing. A reply still owed on the same port (@ref step) stays owed, and a doubt on it stays; another port
 * starts without either, with a 20 ms wait for a quiet line before its first request.
 * @param port COM number, 1 or more.
 * @param baud Line rate in baud, e.g. 115200.
 * @return 1 when the port is open, 0 when it does not exist or cannot be opened at that rate.
 */
TARNET_API int32_t QRD_Open(int32_t port, int32_t baud);
/**
 * @brief Closes the serial port and puts its earlier settings back.
 *
 * Commands fail with QRD_E_CLOSED until a link is opened again. Safe while another thread waits on the port.
 * @return 1 when the port is closed (also when none was open), 0 when the system refused to close it.
 */
TARNET_API int32_t QRD_Close(void);
/**
 * @brief Tells whether the serial port is open.
 * @return 1 when a serial port is open, else 0.
 */
TARNET_API int32_t QRD_IsOpen(void);
/**
 * @brief Changes the line rate of the open serial port; the reader's own rate is not changed
 *        (see QRD_BaudRateChange()).
 * @param baud New line rate in baud.
 * @return 1 on success, 0 when no port is open or the rate is refused.
 */
TARNET_API int32_t QRD_ModeSet(int32_t baud);
/**
 * @brief The reply time-out.
 * @return The reply time-out in milliseconds (1000 unless set).
 */
TARNET_API int32_t QRD_getTimeout(void);
/**
 * @brief Sets the reply time-out of later commands.
 *
 * On a serial port it is the wait for each byte of a reply, so a silent reader costs about this long per
 * try. Over TCP a reply gets about 10 s (the socket's own wait) however this is set; the time-out still
 * bounds the quiet wait after a reply and the marker request of a resynchronisation (@ref step). Values below
 * 0 count as 0.
 * @param milliseconds Reply time-out in milliseconds.
 * @return 1.
 */
TARNET_API int32_t QRD_setTimeout(int32_t milliseconds);
/**
 * @brief The bus address this host sends from.
 * @return The source address (0x11 unless set).
 */
TARNET_API uint8_t QRD_getSourceAddress(void);
/**
 * @brief Sets the bus address this host sends from in later requests.
 * @param address New source address; its low byte is used.
 * @return The source address now in force.
 */
TARNET_API uint8_t QRD_setSourceAddress(int32_t address);
/**
 * @brief Connects to a reader, or a serial-to-network gateway, over TCP as the link.
 *
 * Closes the serial port and the radio first. The connection must be made within 5 s. Sends nothing.
 * @param host IPv4 address or host name, e.g. "127.0.0.1".
 * @param port TCP port, 0 to 65535.
 * @return 1 when connected; 0 when `host` is null or unknown, `port` is out of range, a connection is open
 *         already, or the peer cannot be reached.
 */
TARNET_API int32_t QRD_OpenNetwork(const char* host, int32_t port);
/**
 * @brief Closes the TCP connection.
 *
 * May be called from another thread to end a command that waits for a reply there at once.
 * @return 1 when a connection was closed, 0 when none was open.
 */
TARNET_API int32_t QRD_CloseNetwork(void);
/**
 * @brief Selects a radio of the radio library (`libmoxlib.so`, `moxlib.dll` on Windows) as the link.
 *
 * The library is looked for once, when Tarnet is loaded. Closes the serial port and a TCP connection first.
 * @param radio Radio number as the radio library counts them.
 * @return 1 when the radio is selected; 0 when the radio library is missing or refuses the number.
 */
TARNET_API int32_t QRD_selRadio(int32_t radio);
/**
 * @brief Closes the selected radio.
 * @return 1 when the radio library closed it, else 0.
 */
TARNET_API int32_t QRD_closeRadio(void);
/**
 * @brief Counts the radios attached to this host.
 * @return The number of radios, or QRD_E_RADIOLIB when the radio library or its entry point is missing or
 *         fails.
 */
TARNET_API int32_t QRD_attachedRadios(void);
/**
 * @brief Sends later requests through a router: each request travels wrapped in command 0x32 to the router.
 * @param router The router's bus address (one byte); may be null when `count` is 0.
 * @param count 1 to set the router from `router[0]`, 0 to keep the router set before (0x00 at first).
 * @return 1 when routing is on; 0 (routing unchanged) when `count` is not 0 or 1, or `router` is null with
 *         `count` 1.
 */
TARNET_API int32_t QRD_RoutingON(const uint8_t* router, int32_t count);
/**
 * @brief Sends later requests straight to their readers again; the router stays remembered.
 * @return 1.
 */
TARNET_API int32_t QRD_RoutingOFF(void);

/** How the library kept replies in step with their requests (@ref step), counted since it was loaded. */
typedef struct LinkStatistics {
    int32_t resyncs;         /**< Marker requests sent after a missed or doubtful reply. */
    int32_t resyncFailures;  /**< Of them, those whose marker reply never came. */
    int32_t droppedReplies;  /**< Replies owed to earlier requests, or sent unasked, that were dropped; also
                                  replies that a second exchange of the same request contradicted. */
    int32_t droppedMessages; /**< Listener messages dropped, oldest first, because the queue was full. */
} LinkStatistics;
/**
 * @brief Copies the link statistics. Sends nothing; may be called from any thread at any time.
 * @param[out] out Record to fill.
 * @retval 0 Filled.
 * @retval QRD_E_ARGUMENT `out` is null.
 */
TARNET_API int32_t QRD_getLinkStatistics(LinkStatistics* out);
/** @} */

/** @name Tag commands used by the application
 * Each sends one request to the reader at `address` (low byte; the request's destination) and waits for its
 * reply (@ref exchange). Besides the codes named, each can return the exchange failures QRD_E_CLOSED,
 * QRD_E_BUSY, QRD_E_LINK and QRD_E_NOREPLY, a reader's error status as -(3000 + s) (@ref codes), and
 * QRD_E_TAG_UNEXPECTED. Argument checks come before anything is sent. Records are left as they were on any
 * failure; a null record pointer means that the caller wants no data. While the line is in doubt (@ref step)
 * QRD_getVersion(), QRD_Trigger(), QRD_Inventar(), QRD_readBlock() and QRD_TagFunction() send their request
 * again until two replies agree.
 * @{ */

/**
 * @brief Restarts the reader (command 0x01).
 *
 * The reply's status is not looked at, and no reply at all counts as success: the reader may be restarting
 * already.
 * @param address Bus address of the reader.
 * @return 0, or a failure code other than QRD_E_NOREPLY.
 */
TARNET_API int32_t QRD_Reset(int32_t address);
/**
 * @brief Asks the reader for its version (command 0x02).
 * @param address Bus address of the reader.
 * @param selector Which version: 0 to 3 send the byte 0x00, 0x02, 0x01 or 0x03; 4 sends no selector byte.
 * @param[out] out Filled from the reply data d0..d9; may be null.
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `selector` is not 0..4.
 * @retval QRD_E_TAG The reply has another command or fewer than 10 data bytes.
 */
TARNET_API int32_t QRD_getVersion(int32_t address, int32_t selector, VersionRecord* out);
/**
 * @brief Switches the reader's UHF carrier (command 0x81).
 * @param address Bus address of the reader.
 * @param mode 0 sends 0xFF (carrier on), 1 sends 0x00 (carrier off), 2 sends 0x01 (the reader's own further
 *        setting).
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT `mode` is not 0..2.
 * @retval QRD_E_TAG The reply has another command.
 */
TARNET_API int32_t QRD_OnOff_UHF_carrier(int32_t address, int32_t mode);
/**
 * @brief Triggers the reader (command 0x85).
 *
 * The reader may answer with the trigger's own code or a transponder reply (0x41), which carry only a status,
 * or with a status message (0x0D), whose status byte and data are copied into `countedOut`.
 * @param address Bus address of the reader; 0 reaches every reader.
 * @param time -1 sends 0x00, 0 sends 0xFF, 1 to 30000 send the time as two bytes, low byte first.
 * @param[out] countedOut CountedBytes buffer (TARNET_COUNTED_BYTES_SIZE bytes) for a status message; may be
 *        null.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT `time` out of range.
 * @retval QRD_E_TAG The reply has another command, or a status message does not fit the buffer.
 */
TARNET_API int32_t QRD_Trigger(int32_t address, int32_t time, uint8_t* countedOut);
/**
 * @brief Looks for a transponder in the field (command 0x82).
 *
 * A transponder reply (0x41) fills the record's identity part (offsets 0..133); the echoed command means that
 * no transponder answered, and the record is left as it was.
 * @param address Bus address of the reader.
 * @param mode Inventory mode, 0 or 1 (sent as that byte).
 * @param[out] out Record to fill; may be null.
 * @retval 0 Success, with or without a transponder.
 * @retval QRD_E_TAG_ARGUMENT `mode` is not 0 or 1, or the reply has a type or format code the tables do not
 *         know.
 * @retval QRD_E_TAG The reply has another command, is shorter than it announces, or its ID is longer than 120
 *         bytes.
 */
TARNET_API int32_t QRD_Inventar(int32_t address, int32_t mode, TransponderRecord* out);
/**
 * @brief Reads blocks of a transponder's memory (command 0x83).
 *
 * Request data: block count, transponder type code, first block, ID bytes. The reply (the command's own code
 * or a transponder reply 0x41) fills the whole record; it must carry `blockCount` blocks, of the size it
 * names; bytes behind them are not copied.
 * @param address Bus address of the reader.
 * @param blockCount Blocks to read, 0 to 255.
 * @param tagType Transponder type number, 0 to 38 (the application's tag is type 5).
 * @param firstBlock First block, 0 to 255.
 * @param id The transponder's ID bytes; may be null when `idLength` is 0.
 * @param idLength Bytes in `id`, 0 or more; the request must fit one frame.
 * @param[out] out Record to fill; its block data hold at most TARNET_BLOCK_DATA_MAX bytes. May be null.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT An argument out of range, or a type or format code in the reply that the tables
 *         do not know.
 * @retval QRD_E_TAG The reply has another command or block count, is shorter than announced, or does not fit
 *         the record.
 */
TARNET_API int32_t QRD_readBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                 const uint8_t* id, int32_t idLength, TransponderRecord* out);
/**
 * @brief Writes blocks of a transponder's memory (command 0x84).
 * @param address Bus address of the reader.
 * @param blockCount Blocks to write, 0 to 255.
 * @param tagType Transponder type number, 0 to 38.
 * @param firstBlock First block, 0 to 255.
 * @param blockSize Bytes per block, 0 to 255.
 * @param id The transponder's ID bytes; may be null when `idLength` is 0.
 * @param idLength Bytes in `id`, 0 or more.
 * @param blockData `blockCount` x `blockSize` bytes to write; the request must fit one frame.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT An argument out of range, a null pointer with a length above 0, or a request too
 *         long for one frame.
 * @retval QRD_E_TAG The reply has another command.
 */
TARNET_API int32_t QRD_writeBlock(int32_t address, int32_t blockCount, int32_t tagType, int32_t firstBlock,
                                  int32_t blockSize, const uint8_t* id, int32_t idLength,
                                  const uint8_t* blockData);
/**
 * @brief Sends a command of the transponder's own (command 0x88) and returns its answer.
 *
 * The function data travel unchanged behind the type code, the ID length and the ID. When they are a read of
 * the application's tag (type 5, function 0x10 with byte address, bank and count p), the answer [header,
 * count, bytes] must count p bytes and hold them; the whole answer is copied. While the line is in doubt
 * (@ref step) a read, or a memory write of that tag (function 0x11 with byte address, bank, count c and c
 * bytes), is sent again until two answers agree; any other function is sent once and, as its answer cannot be
 * confirmed, fails with QRD_E_NOREPLY (the transponder may have carried it out).
 * @param address Bus address of the reader.
 * @param tagType Transponder type number, 0 to 38.
 * @param idLength Bytes in `id`, 0 to 255.
 * @param id The transponder's ID bytes; may be null when `idLength` is 0.
 * @param functionLength Bytes in `functionData`, 0 or more; the request must fit one frame.
 * @param functionData The transponder command; may be null when `functionLength` is 0.
 * @param[out] countedOut CountedBytes buffer (TARNET_COUNTED_BYTES_SIZE bytes) for the answer; left as it was
 *        when the reply carries no data. May be null.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT An argument out of range, or a null pointer with a length above 0.
 * @retval QRD_E_TAG The reply has another command, a read's answer has another count or fewer bytes, or the
 *         answer does not fit the buffer.
 * @retval QRD_E_NOREPLY Also: the line is in doubt and the function is none that may be sent twice.
 */
TARNET_API int32_t QRD_TagFunction(int32_t address, int32_t tagType, int32_t idLength, const uint8_t* id,
                                   int32_t functionLength, const uint8_t* functionData, uint8_t* countedOut);
/** @} */

/** @name Listener and message polling
 * A reader in message mode sends transponder and status messages on its own. The listener thread collects
 * them between commands into a queue of at most 1024 messages (the oldest dropped and counted in
 * LinkStatistics::droppedMessages when full). Every command stops the listener first and empties its queue,
 * so take the messages before sending a command, and start the listener again after it. See @ref threads.
 * @{ */

/**
 * @brief Starts the listener thread on the open link.
 *
 * Sends nothing. A thread of the library's own; it reads the link only while no command runs.
 * @retval 0 Started.
 * @retval QRD_E_LISTENING The listener runs already.
 * @retval QRD_E_MEMORY The thread could not be started.
 */
TARNET_API int32_t QRD_startListener(void);
/**
 * @brief Stops the listener, waits for its thread to end (well below 300 ms) and empties the queue.
 * @retval 0 Stopped, or no listener ran.
 * @retval QRD_E_UNEXPECTED The thread could not be joined.
 */
TARNET_API int32_t QRD_stopListener(void);
/**
 * @brief Takes the oldest message from the listener's queue. Does not wait.
 *
 * Fields that the message kind does not name keep their contents; type and format codes the tables do not
 * know read as -1. A long-form message with status 0x80 (no transponder) gives kind 1 with ID length 0.
 * @param[out] out Record to fill; must not be null.
 * @retval 0 A message was taken into `out`.
 * @retval QRD_E_NOLISTENER No listener runs.
 * @retval QRD_E_ARGUMENT `out` is null; the message stays queued.
 * @retval QRD_E_NOMESSAGE The queue is empty.
 * @retval QRD_E_MEMORY The message's fields do not fit the record; the message is dropped.
 * @retval QRD_E_UNEXPECTED Any other failure.
 */
TARNET_API int32_t QRD_Listener(MessageRecord* out);
/**
 * @brief Asks one reader for its next message (command 0x0B).
 *
 * A reply with the polling code means that none is pending: the record's kind becomes
 * TARNET_MESSAGE_NOTHING. A transponder (0x41, 0x40) or status (0x0D) message fills the record as
 * QRD_Listener() does. Can also return the exchange failures, a reader's error status and QRD_E_UNEXPECTED.
 * A second poll takes the next message, so a poll's answer cannot be confirmed: while the line is in doubt
 * (@ref step) the poll fails with QRD_E_NOREPLY and the message it took is lost; the listener is the way to
 * take messages then.
 * @param address Bus address of the reader.
 * @param[out] out Record to fill; may be null.
 * @retval 0 Success.
 * @retval QRD_E_LINK The reply has another command.
 * @retval QRD_E_MEMORY The message's fields do not fit the record.
 * @retval QRD_E_NOREPLY Also: the line is in doubt.
 */
TARNET_API int32_t QRD_Polling(int32_t address, MessageRecord* out);
/** @} */

/** @name Reader management
 * Commands that manage a reader rather than a transponder. Each sends one request to the reader at `address`
 * (low byte) and waits for its reply (@ref exchange); besides the codes named, each can return QRD_E_CLOSED,
 * QRD_E_BUSY, QRD_E_LINK, QRD_E_NOREPLY and a reader's error status -(3000 + s). QRD_getActive() to
 * QRD_HiresTimestamp() belong to the general family (QRD_E_LINK for a reply with another command,
 * QRD_E_MEMORY and QRD_E_UNEXPECTED for failures inside); QRD_getStatus() to QRD_configuration() to the tag
 * family (QRD_E_TAG, QRD_E_TAG_UNEXPECTED). A null output pointer means that the caller wants no data. While
 * the line is in doubt (@ref step) QRD_getActive(), QRD_getStatus(), QRD_RF_Diagnose(), QRD_GetTiming() and
 * QRD_configuration() send their request again until two replies agree.
 * @{ */

/**
 * @brief Asks which reader is active (command 0x03).
 * @param address Bus address of the reader.
 * @param[out] out Filled from the reply data d0..d9; may be null.
 * @retval 0 Success.
 * @retval QRD_E_MEMORY The reply has fewer than 10 data bytes.
 */
TARNET_API int32_t QRD_getActive(int32_t address, VersionRecord* out);
/**
 * @brief Gives the reader with this device number and type a new bus address (command 0x04, always sent to
 *        address 0x00).
 * @param deviceNumber The reader's device number, sent as four bytes, low byte first.
 * @param deviceType Device type number, 0 to 23 (see VersionRecord::deviceType; 10 to 12 send the same code).
 * @param newAddress New bus address (low byte).
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `deviceType` is not 0..23.
 * @retval QRD_E_MEMORY The reply has another command.
 */
TARNET_API int32_t QRD_setAddress(int32_t deviceNumber, int32_t deviceType, int32_t newAddress);
/**
 * @brief Sets the reader's operating mode (command 0x0A).
 * @param address Bus address of the reader.
 * @param mode 1 to 5, sent as the byte 0x01, 0x02, 0x07, 0x08 or 0x09.
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `mode` is not 1..5.
 */
TARNET_API int32_t QRD_Mode(int32_t address, int32_t mode);
/**
 * @brief Changes the line rate on both sides of a serial link (command 0x0A, mode 0x03).
 *
 * Sends the request at the current rate with a reply time-out of 60 ms (no reply is fine: the reader may
 * answer at the new rate already), switches the port to the new rate as QRD_ModeSet() does, and sends the
 * request again, whose reply decides the result. The reply time-out is put back on every way out.
 * @param address Bus address of the reader.
 * @param rateIndex 0 to 4 for 9600, 19200, 38400, 57600 or 115200 baud.
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `rateIndex` is not 0..4.
 */
TARNET_API int32_t QRD_BaudRateChange(int32_t address, int32_t rateIndex);
/**
 * @brief Chooses the form of the reader's transponder messages (command 0x0A, mode 0x04).
 * @param address Bus address of the reader.
 * @param form 1 for long messages (0x41), 2 for short ones (0x40).
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `form` is not 1 or 2.
 */
TARNET_API int32_t QRD_MessageSwitch(int32_t address, int32_t form);
/**
 * @brief Clears the reader's status (command 0x0E).
 * @param address Bus address of the reader.
 * @retval 0 Success.
 */
TARNET_API int32_t QRD_ResetStatus(int32_t address);
/**
 * @brief Sets the reader's eight outputs (command 0x0F).
 * @param address Bus address of the reader.
 * @param duration -1 sends 0x00, 0 sends 0xFF, 1 to 254 send themselves.
 * @param out1 Output 1 is set when the low byte is not 0 (bit 0 of the output byte).
 * @param out2 Output 2 (bit 1).
 * @param out3 Output 3 (bit 3: outputs 3 and 4 are crossed on the wire).
 * @param out4 Output 4 (bit 2).
 * @param out5 Output 5 (bit 4).
 * @param out6 Output 6 (bit 5).
 * @param out7 Output 7 (bit 6).
 * @param out8 Output 8 (bit 7).
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `duration` out of range.
 */
TARNET_API int32_t QRD_setOutputs(int32_t address, int32_t duration, int32_t out1, int32_t out2, int32_t out3,
                                  int32_t out4, int32_t out5, int32_t out6, int32_t out7, int32_t out8);
/**
 * @brief Sets one of the reader's timers (command 0x13).
 * @param address Bus address of the reader.
 * @param timer Timer number, 0 to 4.
 * @param time -1 sends 0x0000, 0 sends 0xFFFF, 1 to 60000 send themselves (low byte first).
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `timer` or `time` out of range.
 */
TARNET_API int32_t QRD_setTimer(int32_t address, int32_t timer, int32_t time);
/**
 * @brief Reads the reader's high-resolution time stamp (command 0x34).
 *
 * The time stamp moves on from one read to the next, so no second read confirms it: while the line is in
 * doubt (@ref step) the call fails with QRD_E_NOREPLY and copies nothing.
 * @param address Bus address of the reader.
 * @param[out] countedOut CountedBytes buffer (TARNET_COUNTED_BYTES_SIZE bytes) for the reply data; may be
 *        null.
 * @return The reply's status (0 to 31) on success, or a failure code.
 * @retval QRD_E_MEMORY The reply data do not fit the buffer.
 * @retval QRD_E_NOREPLY Also: the line is in doubt.
 */
TARNET_API int32_t QRD_HiresTimestamp(int32_t address, uint8_t* countedOut);
/**
 * @brief Reads the reader's status (command 0x0D).
 * @param address Bus address of the reader.
 * @param[out] countedOut CountedBytes buffer (TARNET_COUNTED_BYTES_SIZE bytes) for the reply data; may be
 *        null.
 * @retval 0 Success.
 * @retval QRD_E_TAG The reply has another command, or its data do not fit the buffer.
 */
TARNET_API int32_t QRD_getStatus(int32_t address, uint8_t* countedOut);
/**
 * @brief Reads the reader's RF diagnosis (command 0x11). The data are copied whatever the status says.
 * @param address Bus address of the reader.
 * @param[out] countedOut CountedBytes buffer (TARNET_COUNTED_BYTES_SIZE bytes) for the reply data; may be
 *        null.
 * @retval 0 Success, whatever the reader's status.
 * @retval QRD_E_TAG The reply has another command, or its data do not fit the buffer.
 */
TARNET_API int32_t QRD_RF_Diagnose(int32_t address, uint8_t* countedOut);
/**
 * @brief Reads the reader's timing (command 0x06): three 16-bit values, sent high byte first, stored low byte
 *        first.
 * @param address Bus address of the reader.
 * @param[out] sixBytesOut Six bytes; left as they were when the reply carries no data. May be null.
 * @return The reply's status (0 to 31) on success, or a failure code.
 * @retval QRD_E_TAG The reply has another command, or 1 to 5 data bytes.
 */
TARNET_API int32_t QRD_GetTiming(int32_t address, uint8_t* sixBytesOut);
/**
 * @brief Reads or writes one of the reader's configuration parameters (command 0x09).
 *
 * The record's command and status are always written; the parameter and value only when the status is below
 * 0x20 and data came.
 * @param address Bus address of the reader.
 * @param mode Configuration mode (low byte).
 * @param parameter Parameter number (low byte).
 * @param valueLength Bytes in `value`, 0 or more; the request must fit one frame.
 * @param value Value bytes; may be null when `valueLength` is 0.
 * @param[out] out Record to fill; may be null.
 * @return The reply's status byte itself (0 to 255; an error status is not turned into a failure code), or a
 *         failure code.
 * @retval QRD_E_TAG_ARGUMENT `valueLength` out of range, or a null `value` with a length above 0.
 * @retval QRD_E_TAG The reply has another command, or its value is longer than TARNET_CONFIG_VALUE_MAX bytes.
 */
TARNET_API int32_t QRD_configuration(int32_t address, int32_t mode, int32_t parameter, int32_t valueLength,
                                     const uint8_t* value, ConfigRecord* out);
/** @} */

/** @name Transponder security, AFI and file commands
 * Each sends one request to the reader at `address` (low byte) and waits for its reply (@ref exchange);
 * besides the codes named, each can return QRD_E_CLOSED, QRD_E_BUSY, QRD_E_LINK, QRD_E_NOREPLY, a reader's
 * error status -(3000 + s) and QRD_E_TAG_UNEXPECTED. A reply with another command gives QRD_E_TAG. While the
 * line is in doubt (@ref step) QRD_readFileOperation() sends its request again until two replies agree.
 * @{ */

/**
 * @brief Sets a transponder's security mode (command 0x86).
 *
 * A transponder whose security was changed may refuse the same change a second time, so its answer is not
 * confirmed by a second exchange: while the line is in doubt (@ref step) the call fails with QRD_E_NOREPLY
 * after its one exchange (the change may have been made).
 * @param address Bus address of the reader.
 * @param mode 0 sends 0x01, 1 sends 0x02.
 * @param tagType Transponder type number, 0 to 38.
 * @param parameter Parameter byte (low byte).
 * @param data Data bytes; may be null when `dataLength` is 0.
 * @param dataLength Bytes in `data`, 0 or more; the request must fit one frame.
 * @param[out] resultOut The transponder's answer byte; -1 until it came (also after a success that carries
 *        none). May be null.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT An argument out of range.
 * @retval QRD_E_TAG The reply has another command.
 * @retval QRD_E_NOREPLY Also: the line is in doubt.
 */
TARNET_API int32_t QRD_setSecurity(int32_t address, int32_t mode, int32_t tagType, int32_t parameter,
                                   const uint8_t* data, int32_t dataLength, int32_t* resultOut);
/**
 * @brief Writes a transponder's AFI byte (command 0x87).
 * @param address Bus address of the reader.
 * @param tagType Transponder type number, 0 to 38.
 * @param id The transponder's ID bytes; may be null when `idLength` is 0.
 * @param idLength Bytes in `id`, 0 or more.
 * @param afi The AFI (low byte).
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT An argument out of range.
 */
TARNET_API int32_t QRD_WriteAFI(int32_t address, int32_t tagType, const uint8_t* id, int32_t idLength,
                                int32_t afi);
/**
 * @brief Opens a file operation on a transponder (command 0x10, operation 0x02).
 * @param address Bus address of the reader.
 * @param dataLength Bytes in `data`, 0 or more; the request must fit one frame.
 * @param data Data bytes; may be null when `dataLength` is 0.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT `dataLength` out of range, or a null `data` with a length above 0.
 */
TARNET_API int32_t QRD_openFileOperation(int32_t address, int32_t dataLength, const uint8_t* data);
/**
 * @brief Reads one file block of 16 bytes (command 0x10, operation 0x04).
 *
 * The count in `countedOut` is the number of data bytes the reply carries, as the reply's length gives it.
 * @param address Bus address of the reader.
 * @param block Block number, 0 to 255.
 * @param keyKind Key kind, 0 or 1.
 * @param keyNumber Key number 0 to 15, or -1 for no key number.
 * @param[out] countedOut CountedBytes buffer (TARNET_COUNTED_BYTES_SIZE bytes) for the block; may be null.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT An argument out of range.
 * @retval QRD_E_TAG The reply has another command, or its data do not fit the buffer.
 */
TARNET_API int32_t QRD_readFileOperation(int32_t address, int32_t block, int32_t keyKind, int32_t keyNumber,
                                         uint8_t* countedOut);
/**
 * @brief Writes one 16-byte file block (command 0x10, operation 0x05).
 * @param address Bus address of the reader.
 * @param block Block number, 0 to 255.
 * @param keyKind Key kind, 0 or 1.
 * @param keyNumber Key number 0 to 15, or -1 for no key number.
 * @param dataLength Must be 16.
 * @param data The 16 bytes to write.
 * @retval 0 Success.
 * @retval QRD_E_ARGUMENT `keyKind` or `keyNumber` out of range.
 * @retval QRD_E_TAG_ARGUMENT `block` out of range, or a null `data`.
 * @retval QRD_E_TAG `dataLength` is not 16 (nothing is sent), or the reply has another command.
 */
TARNET_API int32_t QRD_writeFileOperation(int32_t address, int32_t block, int32_t keyKind, int32_t keyNumber,
                                          int32_t dataLength, const uint8_t* data);
/**
 * @brief Closes the file operation (command 0x10, operation 0x03).
 * @param address Bus address of the reader.
 * @retval 0 Success.
 */
TARNET_API int32_t QRD_closeFileOperation(int32_t address);
/**
 * @brief Changes a MIFARE key stored in the reader (command 0x09 with the key-change modes).
 * @param address Bus address of the reader.
 * @param firstSelector 0 sends 0x80, 1 sends 0x81.
 * @param secondSelector 0 sends 0x20, 1 sends 0x10.
 * @param keyNumber Key number, 0 to 15 (low byte).
 * @param keyLength Must be 6.
 * @param key The six key bytes.
 * @retval 0 Success.
 * @retval QRD_E_TAG_ARGUMENT An argument out of range, or a null `key`.
 */
TARNET_API int32_t QRD_changeMifareKeys(int32_t address, int32_t firstSelector, int32_t secondSelector,
                                        int32_t keyNumber, int32_t keyLength, const uint8_t* key);
/** @} */

#ifdef __cplusplus
}
#endif

#endif
