#pragma once
/*
 * HidUart: a CP2110/CP2114 USB HID-to-UART bridge driven over the process's
 * HID bus (platform/hid/HidBus.h).
 *
 * Every function returns a status: kHidUartSuccess (0) or one of the
 * failures below. Output parameters are written only on success, except the
 * byte counts of HidUart_Read and HidUart_Write, which are always written.
 *
 * Devices are numbered 0, 1, ... in the bus's enumeration order among the
 * interfaces with the given vendor and product ID; the numbering changes when
 * devices come or go. A device handle is valid from HidUart_Open until
 * HidUart_Close; a closed or never-opened handle gives
 * kHidUartInvalidDeviceObject. After the device is unplugged every call on
 * its handle fails (read, write and I/O errors) until it is closed.
 *
 * Thread safety: any function may be called from any thread. On one handle,
 * one read and one write may run at the same time; HidUart_CancelIo and
 * HidUart_Close end a read that is waiting.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HidUartDeviceTag* HidUartDevice;
typedef int32_t HidUartStatus;

enum {
    kHidUartSuccess = 0x00,
    kHidUartDeviceNotFound = 0x01,
    kHidUartInvalidHandle = 0x02,
    kHidUartInvalidDeviceObject = 0x03,
    kHidUartInvalidParameter = 0x04,
    kHidUartInvalidRequestLength = 0x05,
    kHidUartReadError = 0x10,
    kHidUartWriteError = 0x11,
    kHidUartReadTimedOut = 0x12,
    kHidUartWriteTimedOut = 0x13,
    kHidUartDeviceIoFailed = 0x14,
    kHidUartDeviceAccessError = 0x15,
    kHidUartDeviceNotSupported = 0x16,
    kHidUartInvalidConfigVersion = 0x17,
    kHidUartDeviceAlreadyOpened = 0x22,
    kHidUartUnknownError = 0xFF,
};

/* What HidUart_GetString returns. */
enum {
    kHidUartGetVidString = 0x01,          /* vendor ID, 4 upper-case hex digits */
    kHidUartGetPidString = 0x02,          /* product ID, 4 upper-case hex digits */
    kHidUartGetPathString = 0x03,         /* the HID device path */
    kHidUartGetSerialString = 0x04,       /* USB serial number string */
    kHidUartGetManufacturerString = 0x05, /* USB manufacturer string */
    kHidUartGetProductString = 0x06,      /* USB product string */
};

/* Room for the text of HidUart_GetString, terminator included. */
enum { kHidUartDeviceStringLength = 260 };

/* Largest HidUart_Read and HidUart_Write requests. */
enum { kHidUartMaxReadSize = 32768, kHidUartMaxWriteSize = 32768 };

/* HidUart_SetUartConfig values, as the chip encodes them in report 0x50. */
enum {
    kHidUartFiveDataBits = 0,
    kHidUartSixDataBits = 1,
    kHidUartSevenDataBits = 2,
    kHidUartEightDataBits = 3
};
enum {
    kHidUartNoParity = 0,
    kHidUartOddParity = 1,
    kHidUartEvenParity = 2,
    kHidUartMarkParity = 3,
    kHidUartSpaceParity = 4
};
enum { kHidUartShortStopBit = 0, kHidUartLongStopBit = 1 };
enum { kHidUartNoFlowControl = 0, kHidUartRtsCtsFlowControl = 1 };

/* Default read and write time-outs of a new handle, milliseconds. */
enum { kHidUartDefaultTimeout = 1000 };

/*
 * Counts the attached devices with vendorId and productId (0 matches any).
 * Returns kHidUartSuccess; kHidUartInvalidParameter when numDevices is null.
 */
HidUartStatus HidUart_GetNumDevices(uint32_t* numDevices, uint16_t vendorId, uint16_t productId);

/*
 * Copies a text of device number deviceNum, chosen by options (the
 * kHidUartGet...String values), into deviceString, which must hold
 * kHidUartDeviceStringLength bytes; a longer text is cut there and always
 * terminated. The device need not be open.
 * Fails with kHidUartDeviceNotFound (no such number) or
 * kHidUartInvalidParameter (null buffer, unknown option).
 */
HidUartStatus HidUart_GetString(uint32_t deviceNum, uint16_t vendorId, uint16_t productId,
                                char* deviceString, uint32_t options);

/*
 * Opens device number deviceNum, checks that it is a CP2110 or CP2114 and
 * enables its UART. The handle has read and write time-outs of
 * kHidUartDefaultTimeout ms. On failure *device is left unchanged.
 * Fails with kHidUartInvalidParameter (null device), kHidUartDeviceNotFound,
 * kHidUartDeviceAlreadyOpened (another handle holds it),
 * kHidUartDeviceAccessError (the system refuses access),
 * kHidUartDeviceNotSupported (another part) or kHidUartDeviceIoFailed.
 */
HidUartStatus HidUart_Open(HidUartDevice* device, uint32_t deviceNum, uint16_t vendorId,
                           uint16_t productId);

/*
 * Releases the handle. A read waiting on it ends with kHidUartReadError.
 * Fails with kHidUartInvalidDeviceObject for an unknown handle.
 */
HidUartStatus HidUart_Close(HidUartDevice device);

/*
 * Sets how long HidUart_Read waits in all, and how long each report of
 * HidUart_Write may take, in milliseconds.
 */
HidUartStatus HidUart_SetTimeouts(HidUartDevice device, uint32_t readTimeout,
                                  uint32_t writeTimeout);

/* The time-outs in force. */
HidUartStatus HidUart_GetTimeouts(HidUartDevice device, uint32_t* readTimeout,
                                  uint32_t* writeTimeout);

/*
 * Reads up to numBytesToRead (1 to kHidUartMaxReadSize) received bytes into
 * buffer. Returns kHidUartSuccess once that many have arrived, or
 * kHidUartReadTimedOut when the read time-out passed first; *numBytesRead
 * then holds the bytes that did arrive (possibly 0). Bytes of a report beyond
 * the request are kept for the next read.
 * Fails with kHidUartInvalidParameter, kHidUartInvalidRequestLength,
 * kHidUartDeviceNotFound (the device was unplugged) or kHidUartReadError
 * (handle closed, I/O cancelled or failed); the bytes taken so far are still
 * counted in *numBytesRead.
 */
HidUartStatus HidUart_Read(HidUartDevice device, uint8_t* buffer, uint32_t numBytesToRead,
                           uint32_t* numBytesRead);

/*
 * Sends numBytesToWrite bytes (0 to kHidUartMaxWriteSize) in reports of at
 * most 63 bytes. 0 bytes sends nothing and succeeds. *numBytesWritten counts
 * the bytes of the reports that went out.
 * Fails with kHidUartInvalidParameter, kHidUartInvalidRequestLength,
 * kHidUartWriteTimedOut (a report did not go out within the write
 * time-out: the chip stalls) or kHidUartWriteError (device gone, I/O
 * failure).
 */
HidUartStatus HidUart_Write(HidUartDevice device, const uint8_t* buffer, uint32_t numBytesToWrite,
                            uint32_t* numBytesWritten);

/*
 * Ends a read that is waiting on the handle (it returns kHidUartReadError)
 * and drops received bytes held for the next read.
 */
HidUartStatus HidUart_CancelIo(HidUartDevice device);

/*
 * Reads the UART configuration (report 0x50): baud rate, and data bits,
 * parity, stop bits and flow control in the chip's encoding (see the enums
 * above). Fails with kHidUartInvalidParameter (null output) or
 * kHidUartDeviceIoFailed.
 */
HidUartStatus HidUart_GetUartConfig(HidUartDevice device, uint32_t* baudRate, uint8_t* dataBits,
                                    uint8_t* parity, uint8_t* stopBits, uint8_t* flowControl);

/*
 * Writes the UART configuration. The baud rate must be 300 to 1,000,000
 * (500,000 with 5 or 6 data bits) and every other value one of the enums
 * above; otherwise kHidUartInvalidParameter and nothing is sent.
 * Fails with kHidUartDeviceIoFailed when the chip refuses it.
 */
HidUartStatus HidUart_SetUartConfig(HidUartDevice device, uint32_t baudRate, uint8_t dataBits,
                                    uint8_t parity, uint8_t stopBits, uint8_t flowControl);

#ifdef __cplusplus
}
#endif
