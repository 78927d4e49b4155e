#pragma once
/*
 * BriskDLL: access to the Brisk USB HID-to-UART bridge chip (libBriskDLL.so).
 *
 * The chip is a HID device with 65-byte input, output and feature reports
 * (report ID byte included; the chip numbers no reports, so it is 0). UART
 * bytes travel in data reports, the same layout both ways:
 *
 *   byte 0: report ID 0 | byte 1: n, the number of UART bytes |
 *   bytes 2..n+1: the bytes | the rest: zero (output), ignored (input)
 *
 * so one report carries at most 63 bytes. The chip's 128-byte configuration
 * block (its UART baud rate in bytes 6..9, most significant byte first) is
 * read and written with vendor commands (BriskGetCFG, BriskSetCFG).
 *
 * Handles. A handle is the HID layer's handle of an open interface: the
 * hidraw file descriptor on a real device. BRISK_INVALID_HANDLE (-1) means
 * failure. The two open functions register the handle with the library until
 * BriskCloseDevice; at most BRISK_MAX_HANDLES are registered at once. The
 * functions marked [registered] accept registered handles only: any other
 * handle (never opened, closed, closed by the background reader) gives 0
 * without touching a device.
 *
 * Results. BriskBool results are 1 for success and 0 for failure. After a
 * failure errno tells why; the values are listed per function (EBADF always
 * means "handle not registered", EINVAL a null pointer or a bad argument).
 * errno is left as it was after a success, except where a function says
 * otherwise.
 *
 * Events. The event argument of BriskReadData and BriskWriteData is an
 * eventfd descriptor owned by the caller, used as a manual-reset event: it is
 * set while its counter is nonzero (poll() reports it readable) and reset by
 * reading the counter back to zero. BRISK_NO_EVENT (-1) means no event. Any
 * other descriptor that is not an eventfd is refused (EBADF) and left
 * untouched. Use one event per call or per thread; an eventfd created with
 * EFD_NONBLOCK is best.
 *
 * Threads. Every function may be called from any thread. On one handle one
 * read and one write may be in flight together. BriskCloseDevice waits until
 * every call still working on the handle has returned (at most one time-out
 * each), so a handle is never closed under a running transfer. The chip
 * configuration functions hold no such claim on the handle: do not close a
 * handle while one of them runs on it.
 *
 * Debug output. When the library is loaded it writes one identification line
 * to standard error, but only if the environment variable BRISK_DEBUG is set
 * to a nonempty value; otherwise the library writes nothing.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRISK_DLL_VERSION_MAJOR 1
#define BRISK_DLL_VERSION_MINOR 0
#define BRISK_DLL_VERSION_PATCH 0
#define BRISK_DLL_VERSION "1.0.0"

#define BRISK_API __attribute__((visibility("default")))

typedef int32_t BriskBool;
typedef int32_t BriskHandle;
typedef int BriskEvent;

#define BRISK_INVALID_HANDLE (-1)
#define BRISK_NO_EVENT (-1)

/* Handles registered at once, at most. */
#define BRISK_MAX_HANDLES 128

/* Read and write time-out of a newly opened handle, milliseconds. */
#define BRISK_DEFAULT_TIMEOUT 1000

/* UART bytes one report carries, and the most one write call accepts. */
#define BRISK_MAX_REPORT_DATA 63
#define BRISK_MAX_WRITE_COUNT 64

/* errno after BriskGetDevicePath has walked past the last interface. */
#define BRISK_ERROR_NO_MORE_ITEMS 259

/* A 16-byte interface class identifier, in the usual field layout. */
typedef struct BriskGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} BriskGuid;

/* The chip's configuration block: four 32-byte parts at 0, 32, 64, 96. */
#define BRISK_CONFIG_SIZE 128
typedef struct BriskConfigBlock {
    uint8_t bytes[BRISK_CONFIG_SIZE];
} BriskConfigBlock;

/* ---- Library, discovery, open and close --------------------------------- */

/*
 * Makes the library ready (it is already after loading; this repeats the
 * set-up if that failed). Returns 1 when the handle pool exists, else 0
 * (ENOMEM).
 */
BRISK_API BriskBool BriskDllInt(void);

/*
 * Writes the HID interface class identifier
 * {4D1E55B2-F16F-11CF-88CB-001111000030} to *guid. A null guid is ignored.
 */
BRISK_API void BriskGetHidGuid(BriskGuid* guid);

/*
 * Copies the upper-case path of HID interface number `index` (every present
 * HID interface, of any vendor, in the HID layer's stable order), with its
 * terminator, into buffer, which holds `size` bytes. Walk indexes from 0
 * upward until a failure with errno BRISK_ERROR_NO_MORE_ITEMS.
 * Returns 1 and sets errno to 0 on success. On failure returns 0 with errno
 * BRISK_ERROR_NO_MORE_ITEMS (no interface with that index), 0 (the path and
 * its terminator do not fit in `size` bytes; nothing is written) or EINVAL
 * (null buffer).
 */
BRISK_API BriskBool BriskGetDevicePath(uint32_t index, char* buffer, uint32_t size);

/*
 * Opens and registers the first present interface with vendorId and
 * productId that can be opened (shared with other openers). The handle has
 * read and write time-outs of BRISK_DEFAULT_TIMEOUT ms.
 * Returns the handle, or BRISK_INVALID_HANDLE with errno ENOENT (no such
 * interface could be opened) or EMFILE (BRISK_MAX_HANDLES are registered; the
 * interface is closed again). errno is 0 after a success.
 */
BRISK_API BriskHandle BriskOpenDevice(uint16_t vendorId, uint16_t productId);

/*
 * Opens and registers the interface with the given path (compared without
 * regard to case), whatever its vendor and product ID, with the time-outs of
 * BriskOpenDevice.
 * Returns the handle, or BRISK_INVALID_HANDLE with errno EINVAL (null path),
 * ENOENT (no such interface), EACCES (the system refuses access), EBUSY (held
 * exclusively elsewhere), EIO, or EMFILE (BRISK_MAX_HANDLES are registered;
 * the interface is closed again).
 */
BRISK_API BriskHandle BriskOpenDevicePath(const char* path);

/*
 * [registered] Writes the interface's vendor ID, product ID and release
 * number to the outputs; a null output is skipped.
 * Returns 1, or 0 with errno EBADF (not registered) or the HID layer's
 * reason.
 */
BRISK_API BriskBool BriskGetAttributes(BriskHandle handle, uint16_t* vendorId, uint16_t* productId,
                                       uint16_t* versionNumber);

/*
 * [registered] Writes the interface's input and output report lengths in
 * bytes (report ID byte included; 65 for the Brisk chip); a null output is
 * skipped.
 * Returns 1, or 0 with errno EBADF (not registered) or the HID layer's
 * reason.
 */
BRISK_API BriskBool BriskGetBufferLen(BriskHandle handle, uint16_t* inputReportLength,
                                      uint16_t* outputReportLength);

/*
 * [registered] Stops the handle's background reader and discards its
 * buffer (once the close has begun no call starts another reader), waits
 * until every other call working on the handle has returned,
 * unregisters the handle and closes it. A second close of the same handle
 * fails.
 * Returns 1; 0 with errno EBADF (not registered, or being closed by another
 * call) or the HID layer's reason when closing the interface failed (the
 * handle is unregistered all the same).
 */
BRISK_API BriskBool BriskCloseDevice(BriskHandle handle);

/* ---- Transfers ----------------------------------------------------------- */

/*
 * [registered] Sets how long a read waits for an input report and a write
 * for its report to go out, in milliseconds (0: do not wait). Calls already
 * waiting keep their time-out.
 * Returns 1, or 0 with errno EBADF (not registered; nothing changes).
 */
BRISK_API BriskBool BriskSetTimeOut(BriskHandle handle, uint32_t readTimeout,
                                    uint32_t writeTimeout);

/*
 * [registered] Reads one input report and copies its n UART bytes to
 * buffer, which must hold a whole report's payload (input report length - 2
 * bytes: BRISK_MAX_REPORT_DATA for the chip). A count byte larger than the
 * report holds delivers only the bytes the report holds.
 * Returns 1 with *count = n (0 when no report came within the read time-out,
 * or when the report carried no bytes), or 0 with *count untouched and errno
 * EINVAL (null buffer or count), EBADF (not registered, or an event that is
 * not an eventfd), EOPNOTSUPP (the interface has no input reports), ENODEV
 * (the device is gone) or EIO.
 * The event is reset when the transfer starts and set when a report has
 * arrived.
 */
BRISK_API BriskBool BriskReadData(BriskHandle handle, uint8_t* buffer, uint32_t* count,
                                  BriskEvent event);

/*
 * [registered] Sends `count` bytes in one output report (see the layout
 * above); a count of 0 sends a report whose count byte is 0. Nothing is
 * split: callers send longer data in several calls.
 * Returns 1 when the report went out within the write time-out, or 0 with
 * errno EINVAL (null bytes, count above BRISK_MAX_WRITE_COUNT), EMSGSIZE
 * (count above what one output report holds: 63 for the chip), EBADF (not
 * registered, or an event that is not an eventfd), ETIMEDOUT, ENODEV (the
 * device is gone) or EIO. A refused count never reaches the device.
 * The event is reset when the transfer starts and set when the report has
 * gone out.
 */
BRISK_API BriskBool BriskWriteData(BriskHandle handle, const uint8_t* bytes, uint32_t count,
                                   BriskEvent event);

/* ---- Background reader --------------------------------------------------- */

/*
 * [registered] Starts a thread of the library that reads input reports of
 * the handle continuously (each read with the handle's read time-out) and
 * buffers their bytes. When a reader already runs for the handle nothing more
 * is started. When a read fails (device gone) the reader closes the handle as
 * BriskCloseDevice does: from then on the handle is not registered. When
 * memory runs out the reader ends, and the handle and the buffered bytes stay.
 * Returns 1, or 0 with errno EBADF (not registered, or a BriskCloseDevice of
 * the handle has begun: nothing is started), EOPNOTSUPP (the interface has no
 * input reports; nothing is started) or EAGAIN (no thread).
 * Starting and stopping may race from several threads: a start that follows
 * a BriskStopThread always leaves a running reader, unless a close has begun.
 */
BRISK_API BriskBool BriskInitThreadData(BriskHandle handle);

/*
 * [registered] Returns the number of buffered bytes; 0 (errno EBADF) when
 * the handle is not registered.
 */
BRISK_API uint32_t BriskGetThreadDataLen(BriskHandle handle);

/*
 * [registered] Takes up to *count buffered bytes into buffer, oldest first,
 * and sets *count to the number taken (0 when the buffer is empty). When the
 * call takes the last buffered byte before it has *count bytes, the rest of
 * the caller's *count bytes is set to zero; an empty buffer leaves them as
 * they were.
 * Returns 1, or 0 with errno EINVAL (handle -1, null buffer or count, or
 * *count 0) or EBADF (not registered; *count is set to 0).
 */
BRISK_API BriskBool BriskReadThreadData(BriskHandle handle, uint8_t* buffer, uint32_t* count);

/*
 * [registered] Discards every buffered byte; a running reader goes on.
 * Returns 1, or 0 with errno EBADF (not registered).
 */
BRISK_API BriskBool BriskClearThreadData(BriskHandle handle);

/*
 * [registered] Ends the handle's reader, waiting for it (at most one read
 * time-out), and discards the buffer. Without a reader it only empties the
 * buffer.
 * Returns 1, or 0 with errno EBADF (not registered).
 */
BRISK_API BriskBool BriskStopThread(BriskHandle handle);

/* ---- Chip configuration -------------------------------------------------- */
/*
 * These work on any open handle of the HID layer, registered or not, with
 * synchronous set-output-report and get-input-report requests of 65 bytes
 * beside the data reports. The command report:
 *   byte 1: command (0xA0 read, 0xA1 write, 0xA2 defaults, 0xA3 reset)
 *   byte 2: offset of the 32-byte part (0x00, 0x20, 0x40, 0x60; 0 for A2, A3)
 *   byte 3: 0x20 | bytes 4..35: the part (0xA1 only) | the rest: zero
 * The chip answers 0xA0 with an input report holding the part in bytes 1..32.
 * A negative handle is refused with errno EBADF before anything is sent.
 */

/*
 * Reads the four parts, pausing 100 ms before fetching each answer (at least
 * 400 ms in all), and copies the block to *block.
 * Returns 1, or 0 with *block untouched and errno EBADF, EINVAL (null block),
 * EIO (an answer shorter than a part) or the HID layer's reason.
 */
BRISK_API BriskBool BriskGetCFG(BriskHandle handle, BriskConfigBlock* block);

/*
 * Writes the block as four parts, pausing 100 ms after each of the first
 * three (at least 300 ms in all). After a failure the parts sent so far stay
 * written and the rest is unchanged.
 * Returns 1, or 0 with errno EBADF or the HID layer's reason.
 */
BRISK_API BriskBool BriskSetCFG(BriskHandle handle, BriskConfigBlock block);

/*
 * Asks the chip to restore its default configuration.
 * Returns 1 when the command went out, or 0 with errno EBADF or the HID
 * layer's reason.
 */
BRISK_API BriskBool BriskSetDEF(BriskHandle handle);

/*
 * Asks the chip to reset itself. Returns 1 whether or not the command went
 * out; 0 (errno EBADF) only for a negative handle.
 */
BRISK_API BriskBool BriskReset(BriskHandle handle);

#ifdef __cplusplus
}
#endif
