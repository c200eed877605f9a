/*
 * Forwards the reader operations to C functions found by name in a library loaded at run time.
 * load() fills a table of addresses indexed by Entry; every operation then goes through call(),
 * which casts its address to the matching function type and hands the result back unchanged. Until
 * a load() has succeeded the table holds nulls, so operations return kNoEntry.
 */
#include "cards/LoadedRfDeskLibrary.h"

namespace cards {

namespace {

// A call that is not there counts as failed, like any non-zero result.
constexpr int kNoEntry = -1;

using InitComFn = int (*)(int, long);
using ClosePortFn = int (*)();
using GetSnrFn = int (*)(unsigned short, unsigned char*);
using RequestFn = int (*)(unsigned short, unsigned char, unsigned short*);
using AnticollFn = int (*)(unsigned short, unsigned char, unsigned char*, unsigned char*);
using SelectFn = int (*)(unsigned short, unsigned char*, unsigned char, unsigned char*);
using AuthenticationFn = int (*)(unsigned short, unsigned char, unsigned char, unsigned char*);
using ReadFn = int (*)(unsigned short, unsigned char, unsigned char*, unsigned char*);
using WriteFn = int (*)(unsigned short, unsigned char, unsigned char*);
using HaltFn = int (*)(unsigned short);
using LightFn = int (*)(unsigned short, unsigned char);
using BeepFn = int (*)(unsigned short, unsigned char);

// The library's functions take the device as an unsigned short, so the int keeps its low 16 bits:
// 65537 would arrive as 1.
unsigned short dev(int device) { return static_cast<unsigned short>(device); }

}  // namespace

const char* RfDeskLibrary::entryName(Entry e) {
    // The enumerator is the index, so this order must follow that of Entry; a swapped pair would
    // call a function through the wrong signature.
    static constexpr const char* kNames[EntryCount] = {
        "rf_init_com", "rf_closeport", "rf_get_snr", "rf_request", "rf_anticoll", "rf_select",
        "rf_M1_authentication2", "rf_M1_read", "rf_M1_write", "rf_halt", "rf_light", "rf_beep"};
    return kNames[e];
}

bool LoadedRfDeskLibrary::load() {
    if (!m_library.load(m_path ? m_path() : QString())) return false;
    // Lookup results are not checked here: load() succeeds even when a function is missing, and
    // has() tells which slots are filled.
    for (int e = 0; e < EntryCount; ++e) m_entries[e] = m_library.symbol(entryName(static_cast<Entry>(e)));
    return true;
}

// A void* carries no signature, so the caller names F. Nothing checks the cast: F must match the
// entry it is paired with.
template <class F, class... A>
int LoadedRfDeskLibrary::call(Entry e, A... args) {
    if (!m_entries[e]) return kNoEntry;
    return reinterpret_cast<F>(m_entries[e])(args...);
}

int LoadedRfDeskLibrary::initCom(int port, long baud) { return call<InitComFn>(InitCom, port, baud); }
int LoadedRfDeskLibrary::closePort() { return call<ClosePortFn>(ClosePort); }
int LoadedRfDeskLibrary::getSnr(int device, std::uint8_t* buffer) { return call<GetSnrFn>(GetSnr, dev(device), buffer); }
int LoadedRfDeskLibrary::request(int device, std::uint8_t mode, std::uint16_t* cardType) {
    return call<RequestFn>(Request, dev(device), mode, cardType);
}
int LoadedRfDeskLibrary::anticoll(int device, std::uint8_t bitCount, std::uint8_t* serial, std::uint8_t* length) {
    return call<AnticollFn>(Anticoll, dev(device), bitCount, serial, length);
}
int LoadedRfDeskLibrary::select(int device, std::uint8_t* serial, std::uint8_t length, std::uint8_t* size) {
    return call<SelectFn>(Select, dev(device), serial, length, size);
}
int LoadedRfDeskLibrary::authentication2(int device, std::uint8_t keyType, std::uint8_t block, std::uint8_t* key) {
    return call<AuthenticationFn>(Authentication2, dev(device), keyType, block, key);
}
int LoadedRfDeskLibrary::m1Read(int device, std::uint8_t block, std::uint8_t* data, std::uint8_t* length) {
    return call<ReadFn>(M1Read, dev(device), block, data, length);
}
int LoadedRfDeskLibrary::m1Write(int device, std::uint8_t block, std::uint8_t* data) {
    return call<WriteFn>(M1Write, dev(device), block, data);
}
int LoadedRfDeskLibrary::halt(int device) { return call<HaltFn>(Halt, dev(device)); }
int LoadedRfDeskLibrary::light(int device, std::uint8_t state) { return call<LightFn>(Light, dev(device), state); }
int LoadedRfDeskLibrary::beep(int device, std::uint8_t length) { return call<BeepFn>(Beep, dev(device), length); }

}  // namespace cards
