#pragma once

// RFLINK01: the desk RFID reader's library. One C function per reader command; each sends one framed request
// to the reader (USB from load, RS232 once CreateCommPort was called), waits for its reply and returns:
//   0  success (the reader answered STATUS 0)
//   1  an argument out of range (an address above 4096, a count the export checks, a request too long for the
//      256-byte frame); nothing was sent
//   3  serial: the port's slot is closed        4  serial: no registered port has that number
//   5  the reply answered another request       7  no acceptable reply (no reader, time-out, damaged frame)
//   any other value: the reader's own STATUS (1 to 255; it shares the number space with the codes above)
// Addresses are device addresses on USB (the frame carries the low 8 bits) and COM port numbers on serial.
// Byte arguments send their low 8 bits. Every buffer belongs to the caller and is filled during the call.
// The library's state is one per process and unlocked: make one call at a time.
//
// USB: the environment variable RFLINK01_USB, read when the library loads, names the reader's transport:
// unset or "none" (no USB reader: every USB command gives 7), "socket:<path>" (a reader endpoint on a
// Unix-domain socket, such as the desk-reader simulator) or "fd:<n>" (a connected stream socket of the process).
// Serial: COMn is the device named by the environment variable RFLINK01_COMn, else /dev/ttyS(n-1).

#if defined(__GNUC__)
#define RFLINK01_API __attribute__((visibility("default")))
#else
#define RFLINK01_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- Transports ----------------------------------------------------------------------------------------------
// Switches to RS232 for the rest of the process and opens `count` (at most 12) ports, whose COM numbers are
// the bytes of the zero-terminated `ports` (up to 12 read), raw 8N1 at `baud`. 0 when every port opened, -1
// otherwise (a port that did not open answers 3; with count above 12 nothing changes).
RFLINK01_API int CreateCommPort(int count, const unsigned char* ports, int baud);
// Do nothing; kept for callers of the reader family's other libraries.
RFLINK01_API int OpenComm(int unused1, int unused2);
RFLINK01_API int CloseComm(void);
// Reads one reply frame from the USB reader without a request: buffer[0] = its length, then the frame (room
// for 257 bytes). 0, or 1 when no frame came.
RFLINK01_API int ReadChar(unsigned char* buffer);
// Serial: reads up to 255 bytes waiting on the port: buffer[0] = their number, then the bytes (the rest stays
// queued). 0; 1 when nothing waits; 4 when no port has that number.
RFLINK01_API int ReadChars(int port, unsigned char* buffer);

// ---- Reader control and device information ----------------------------------------------------------------------
// Baud-rate code 0-5 (above: 1); 11 when the reader answers STATUS 0 but confirms another code.
RFLINK01_API int SetFirmwareBaudrate(int address, int code);
RFLINK01_API int SetExtPort(int address, int value);
// value: in and out (the reader's answer on STATUS 0).
RFLINK01_API int GetPort(int address, unsigned char* value);
// LED 0-4 (above: 1) with two timing bytes.
RFLINK01_API int ActiveLED(int address, int led, int timing1, int timing2);
RFLINK01_API int SetLED(int address, int led);
// Mode 4 sends the five pattern bytes; any other mode does not read `pattern` (which may be null).
RFLINK01_API int ActiveBuzzer(int address, int mode, const unsigned char* pattern);
RFLINK01_API int RF_Field(int address, int field);
RFLINK01_API int LoadProgram(int address);
// newAddress: in and out (the reader's answer, whatever STATUS); the eight bytes are sent when mode is not 0.
// Any address reaches the port lookup (no 4096 test).
RFLINK01_API int SetDeviceAddress(int address, unsigned char* newAddress, int mode, const unsigned char* eightBytes);
RFLINK01_API int SetSerialNum(int address, const unsigned char* serial);
// serial: 8 bytes out; number: the two bytes after them, most significant first (both whatever STATUS).
RFLINK01_API int GetSerialNum(int address, int* number, unsigned char* serial);
// The reader's version text and a terminator, whatever STATUS (at most the reply's data bytes).
RFLINK01_API int GetVersionNum(int address, char* text);
RFLINK01_API int AntennaSelect(int address, unsigned char* value);
// "Ver3.03 - for USB Interface" and a terminator (28 bytes); needs no reader.
RFLINK01_API int GetVersionAPI(char* text);

// ---- MIFARE high-level block commands ------------------------------------------------------------------------------
// The sector key (6 bytes) for the following high-level commands.
RFLINK01_API int MF_LoadKey(int address, const unsigned char* key);
// Reads `count` blocks (1-15) from `block`: on STATUS 0 uid (4, in and out) takes the card's UID and data
// 16 x count bytes; otherwise both stay as they were.
RFLINK01_API int MF_HLRead(int address, int mode, int block, int count, unsigned char* uid, unsigned char* data);
// Writes `count` blocks (1-12). uid takes the four bytes after STATUS whatever STATUS: after a failure they are
// not a UID, so a caller keeps its own copy.
RFLINK01_API int MF_HLWrite(int address, int mode, int block, int count, unsigned char* uid, const unsigned char* data);
// Value block commands; uid (and value, 4 bytes least significant first) are overwritten whatever STATUS.
RFLINK01_API int MF_HLInitVal(int address, int mode, int block, unsigned char* uid, int value);
RFLINK01_API int MF_HLDec(int address, int mode, int block, unsigned char* uid, unsigned char* value);
RFLINK01_API int MF_HLInc(int address, int mode, int block, unsigned char* uid, unsigned char* value);
// length: the reply's data bytes; more than 10 gives 5 and copies nothing; otherwise data takes them.
RFLINK01_API int MF_HLRequest(int address, int mode, int* length, unsigned char* data);

// ---- MIFARE step-by-step commands ----------------------------------------------------------------------------------
RFLINK01_API int MF_StoreKeyToEE(int address, int mode, int sector, const unsigned char* key);
RFLINK01_API int MF_LoadKeyFromEE(int address, int mode, int sector);
RFLINK01_API int MF_Auth(int address, int mode, const unsigned char* uid, int sector);
// count 1-12; data (16 x count) filled on STATUS 0 only.
RFLINK01_API int MF_Read(int address, int block, int count, unsigned char* data);
RFLINK01_API int MF_Write(int address, int block, int count, const unsigned char* data);
RFLINK01_API int MF_Transfer(int address, int block);
RFLINK01_API int MF_Decrement(int address, int block, int value);
RFLINK01_API int MF_Increment(int address, int block, int value);
RFLINK01_API int MF_Restore(int address, int block);
// Writes `block` as a value block holding `value`.
RFLINK01_API int MF_InitValue(int address, int block, int value);
// Reads a value block; 35 when the block is not one, or names another block.
RFLINK01_API int MF_ReadValue(int address, int block, int* value);

#ifdef __cplusplus
}
#endif
