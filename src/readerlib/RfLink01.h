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

// ---- ISO 14443 card selection ----------------------------------------------------------------------------------
// Mode 0 all cards (0x52), 1 idle cards (0x26), above: 1. Up to three attempts: a lost reply or a failing STATUS
// is tried again (only the third outcome is returned), a reply to another request gives 5 at once. answer: 2 bytes
// on STATUS 0.
RFLINK01_API int MF_Request(int address, int mode, unsigned char* answer);
// serial: 4 bytes, extra: 1 byte, both on STATUS 0 only.
RFLINK01_API int MF_Anticoll(int address, unsigned char* serial, unsigned char* extra);
RFLINK01_API int MF_Anticoll2(int address, unsigned char* serial, unsigned char* extra);
RFLINK01_API int MF_Anticoll3(int address, unsigned char* serial, unsigned char* extra);
RFLINK01_API int MF_Select(int address, const unsigned char* serial);
RFLINK01_API int MF_Select2(int address, const unsigned char* serial);
RFLINK01_API int MF_Select3(int address, const unsigned char* serial);
RFLINK01_API int MF_Halt(int address, int value);
RFLINK01_API int MF_ReaderHalt(int address, int value);
// Type B: `first` takes reply data byte 0 (for the two requests even before the reply is checked); the buffer
// takes the reply data (RequestType_B all of them, the others those after byte 0), whatever STATUS; room for 248,
// and a longer reply is cut to 248 bytes.
RFLINK01_API int RequestType_B(int address, int parameter1, int parameter2, unsigned char* buffer, int* first);
RFLINK01_API int AntiType_B(int address, unsigned char* first, unsigned char* buffer);
RFLINK01_API int SelectType_B(int address, const unsigned char* four, int parameter1, int parameter2, int parameter3,
                              int parameter4);
RFLINK01_API int Request_AB(int address, int* first, unsigned char* buffer);

// ---- SAM, SLE, key, display and Wiegand --------------------------------------------------------------------------
// count (in: bytes sent, at most 247; out: bytes answered) and data (in and out), whatever STATUS. SAM_Generic takes
// the answer's count from its first data byte (never more than follow it), SLE_Generic from the reply's length.
RFLINK01_API int SAM_Generic(int address, int unused, unsigned char* count, unsigned char* data);
RFLINK01_API int AnswerToResetSAM(int address, unsigned char* buffer, int* count);
RFLINK01_API int SLE_Generic(int address, int unused, unsigned char* count, unsigned char* data);
// key: 35 bytes, cleared, then the reply data over their start (whatever STATUS).
RFLINK01_API int GetKey(int address, unsigned char* key);
// length 0-16 (above: 1), sent before the placement byte.
RFLINK01_API int LcdDisplay(int address, int placement, int length, const unsigned char* text);
RFLINK01_API int LcdDisplayLogo(int address, const unsigned char* logo);
RFLINK01_API int WeigandMode(int address, const unsigned char* configuration);

// ---- General, Type B control, Wiegand settings, user information, SHC1102 ------------------------------------
// data: the caller's CMD, LEN, 00 and request data (length bytes, at most 251). With waitReply 0 the request is
// sent and 4 returned at once (no reply is read; this 4 does not mean a missing port). Otherwise length becomes
// LEN + 2 (before the reply is checked) and, on STATUS 0, data the reply's ADDR, LEN, STATUS and data.
RFLINK01_API int GenericCMD(int address, int waitReply, unsigned char* data, int* length);
// length (in: at most 248; out: reply data byte 0) and data (the reply data, at most 248 bytes: a longer reply is
// cut), whatever STATUS; data has room for 248.
RFLINK01_API int Generic_B(int address, unsigned char* length, unsigned char* data);
RFLINK01_API int Halt_B(int address, const unsigned char* pupi);
RFLINK01_API int SetTypeB(int address);
RFLINK01_API int SetWiegandStatus(int address, int setting);
RFLINK01_API int ActiveWiegandMode(int address, int setting);
RFLINK01_API int SetUserInfo(int address, const unsigned char* info);
// info: 32 bytes, whatever STATUS.
RFLINK01_API int GetUserInfo(int address, unsigned char* info);
// SHC1102 card commands over SLE_Generic: 22 when the card's answer is not the one expected.
RFLINK01_API int SHC1102_Auth(int address, const unsigned char* authData);
RFLINK01_API int SHC1102_Read(int address, int block, unsigned char* data);
RFLINK01_API int SHC1102_Write(int address, int block, const unsigned char* data);
RFLINK01_API int SHC1102_Halt(int address);

// ---- ISO 15693 ---------------------------------------------------------------------------------------------
// flags: the request flags; with bit 0x20 (addressed) the eight uid bytes (least significant first) follow the
// fixed arguments; Stay_Quiet and Select always send them. Reply data (data, out) are copied whatever STATUS.
RFLINK01_API int CMD_ISO15693_Inventory(int address, int flags, int afi, int maskLength, const unsigned char* mask,
                                        unsigned char* data);
RFLINK01_API int CMD_ISO15693_Stay_Quiet(int address, int flags, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_Read(int address, int flags, int block, int count, const unsigned char* uid,
                                   unsigned char* data);
// 4 x count data bytes; at most 59 blocks when addressed, 61 otherwise (more: 1).
RFLINK01_API int CMD_ISO15693_Write(int address, int flags, int block, int count, const unsigned char* uid,
                                    const unsigned char* data);
RFLINK01_API int CMD_ISO15693_Lock_Block(int address, int flags, int block, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_Select(int address, int flags, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_Reset_To_Ready(int address, int flags, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_Write_AFI(int address, int flags, int afi, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_Lock_AFI(int address, int flags, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_Write_DSFID(int address, int flags, int dsfid, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_Lock_DSFID(int address, int flags, const unsigned char* uid);
RFLINK01_API int CMD_ISO15693_GET_System_Information(int address, int flags, const unsigned char* uid,
                                                     unsigned char* data);
RFLINK01_API int CMD_ISO15693_GetMultipleBlockSecurity(int address, int flags, int block, int count,
                                                       const unsigned char* uid, unsigned char* data);
// Sends the first `length` bytes of data (at most 248); data[0] then holds the number of reply data bytes and
// data[1..] the bytes.
RFLINK01_API int CMD_ISO15693_Generic(int address, int length, unsigned char* data);
// Finds up to 16 cards by 16-slot sweeps with ever longer masks. cardCount: every card counted (may exceed 16);
// uidList: the first 16 UIDs, 8 bytes each (128 bytes). 0 once the reader answered a sweep; when none answered,
// the library's code (1, 3, 4, 5 or 7).
RFLINK01_API int CMD_ISO15693_Inventory16(int address, int flags, int afi, int* cardCount, unsigned char* uidList);

// ---- Other card families and reader configuration ------------------------------------------------------------
// my-d tags: 17 when the tag's response flags report an error (the write: also for a reply shorter than LEN 10).
// The read copies the reply data after the flags into data; the write sends data[0..7] and puts the reply data
// after the flags from data[8] on.
RFLINK01_API int CMD_Myd_read(int address, int flags, int block, const unsigned char* uid, unsigned char* data);
RFLINK01_API int CMD_Myd_write(int address, int flags, int block, const unsigned char* uid, unsigned char* data);
RFLINK01_API int CMD_TFM_Connection(int address, unsigned char* data);
RFLINK01_API int CMD_TFM_Disconnection(int address);
// Sends 56 bytes; `out` takes the reply data from data byte 1 on.
RFLINK01_API int CMD_TFM_DataConverter(int address, const unsigned char* data, int unused, unsigned char* out);
RFLINK01_API int Set5X00ReaderKey(int address, const unsigned char* data);
RFLINK01_API int Get5X00ReaderRandomNUM(int address, unsigned char* data);
RFLINK01_API int Authentication5X00DESKey(int address, const unsigned char* data, int* result);
RFLINK01_API int Set5X00ReaderKey1(int address, const unsigned char* data);
RFLINK01_API int Get5X00DesKey(int address, const unsigned char* data, unsigned char* out);
RFLINK01_API int Get5X00AuthTimeCount(int address, unsigned char* out);
// direction 0 writes *value at xdataAddress; any other value reads it into *value. These three report a closed
// serial port as 7.
RFLINK01_API int ReadWriteXdata(int address, int direction, int xdataAddress, unsigned char* value);
RFLINK01_API int CMD_ReadRC500E2(int address, int e2Address, int parameter, unsigned char* out);
RFLINK01_API int CMD_WriteRC500E2(int address, int e2Address, int b1, int b2);
RFLINK01_API int MF_RF(int address);
RFLINK01_API int MF_Antenna(int address, int setting);
// The last request as sent (length: LEN + 7) and the last reply from STX to the place of its BCC (LEN + 5).
RFLINK01_API int WriteCommandCode(int* length, unsigned char* buffer);
RFLINK01_API int ReadCommandCode(int* length, unsigned char* buffer);

#ifdef __cplusplus
}
#endif
