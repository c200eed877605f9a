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

#ifdef __cplusplus
}
#endif
