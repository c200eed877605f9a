// The shipped library exports exactly the reader family's names, and nothing of its inner workings.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>

namespace {

// The test compares this list with the library in both directions, so adding, renaming or dropping
// an export means editing it in the same change. Order does not matter, because the names end up
// in a set.
const char* const kExports[] = {
    "CreateCommPort", "OpenComm", "CloseComm", "ReadChar", "ReadChars",
    "SetFirmwareBaudrate",
    "SetExtPort",
    "GetPort",
    "ActiveLED",
    "SetLED",
    "ActiveBuzzer",
    "RF_Field",
    "LoadProgram",
    "SetDeviceAddress",
    "SetSerialNum",
    "GetSerialNum",
    "GetVersionNum",
    "AntennaSelect",
    "GetVersionAPI",
    "MF_LoadKey",
    "MF_HLRead",
    "MF_HLWrite",
    "MF_HLInitVal",
    "MF_HLDec",
    "MF_HLInc",
    "MF_HLRequest",
    "MF_StoreKeyToEE",
    "MF_LoadKeyFromEE",
    "MF_Auth",
    "MF_Read",
    "MF_Write",
    "MF_Transfer",
    "MF_Decrement",
    "MF_Increment",
    "MF_Restore",
    "MF_InitValue",
    "MF_ReadValue",
    "MF_Request",
    "MF_Anticoll",
    "MF_Anticoll2",
    "MF_Anticoll3",
    "MF_Select",
    "MF_Select2",
    "MF_Select3",
    "MF_Halt",
    "MF_ReaderHalt",
    "RequestType_B",
    "AntiType_B",
    "SelectType_B",
    "Request_AB",
    "SAM_Generic",
    "AnswerToResetSAM",
    "SLE_Generic",
    "GetKey",
    "LcdDisplay",
    "LcdDisplayLogo",
    "WeigandMode",
    "GenericCMD",
    "Generic_B",
    "Halt_B",
    "SetTypeB",
    "SetWiegandStatus",
    "ActiveWiegandMode",
    "SetUserInfo",
    "GetUserInfo",
    "SHC1102_Auth",
    "SHC1102_Read",
    "SHC1102_Write",
    "SHC1102_Halt",
    "CMD_ISO15693_Inventory",
    "CMD_ISO15693_Stay_Quiet",
    "CMD_ISO15693_Read",
    "CMD_ISO15693_Write",
    "CMD_ISO15693_Lock_Block",
    "CMD_ISO15693_Select",
    "CMD_ISO15693_Reset_To_Ready",
    "CMD_ISO15693_Write_AFI",
    "CMD_ISO15693_Lock_AFI",
    "CMD_ISO15693_Write_DSFID",
    "CMD_ISO15693_Lock_DSFID",
    "CMD_ISO15693_GET_System_Information",
    "CMD_ISO15693_GetMultipleBlockSecurity",
    "CMD_ISO15693_Generic",
    "CMD_ISO15693_Inventory16",
    "CMD_Myd_read",
    "CMD_Myd_write",
    "CMD_TFM_Connection",
    "CMD_TFM_Disconnection",
    "CMD_TFM_DataConverter",
    "Set5X00ReaderKey",
    "Get5X00ReaderRandomNUM",
    "Authentication5X00DESKey",
    "Set5X00ReaderKey1",
    "Get5X00DesKey",
    "Get5X00AuthTimeCount",
    "ReadWriteXdata",
    "CMD_ReadRC500E2",
    "CMD_WriteRC500E2",
    "MF_RF",
    "MF_Antenna",
    "WriteCommandCode",
    "ReadCommandCode",
};

// The defined global and weak names of an ELF64 file's dynamic symbol table.
QSet<QString> dynamicNames(const QString& path) {
    QSet<QString> names;
    QFile f(path);
    // A file that cannot be opened gives an empty set, as does one too short for an ELF header.
    // The caller compares with a non-empty list, so neither can pass unnoticed.
    if (!f.open(QIODevice::ReadOnly)) return names;
    const QByteArray elf = f.readAll();
    if (elf.size() < qsizetype(sizeof(Elf64_Ehdr))) return names;
    Elf64_Ehdr eh;
    // The headers are copied into local structs because the byte array promises no alignment for
    // reading them in place.
    std::memcpy(&eh, elf.constData(), sizeof eh);
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        // Section header i starts at e_shoff + i * e_shentsize. The stride comes from the file's
        // own header, not from sizeof.
        std::memcpy(&sh, elf.constData() + eh.e_shoff + qsizetype(i) * eh.e_shentsize, sizeof sh);
        if (sh.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings;
        // For a dynamic symbol table, sh_link is the section index of the string table that its
        // st_name offsets point into.
        std::memcpy(&strings, elf.constData() + eh.e_shoff + qsizetype(sh.sh_link) * eh.e_shentsize, sizeof strings);
        // The condition asks for a whole entry, so a trailing remnant shorter than one symbol is
        // not read.
        for (qsizetype at = 0; at + qsizetype(sizeof(Elf64_Sym)) <= qsizetype(sh.sh_size); at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, elf.constData() + sh.sh_offset + at, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are what the library imports, such as C runtime functions, so
            // counting them would make the comparison fail. Local symbols and nameless entries,
            // like the null symbol at index 0, are not exports either.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name == 0) continue;
            names.insert(QString::fromLatin1(elf.constData() + strings.sh_offset + sym.st_name));
        }
    }
    return names;
}

}  // namespace

TEST(Exports, SharedLibraryExportsEachNameAndNothingElse) {
    // RTLD_NOW resolves every function reference during the load, so a missing dependency fails
    // here with dlerror's text and not later at a first call.
    void* lib = dlopen(RFLINK01_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    QSet<QString> expected;
    for (const char* name : kExports) {
        // dlsym on a handle also searches the library's dependencies, so success does not prove
        // that the library itself defines the name. The symbol table comparison below settles
        // that.
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
        expected.insert(QString::fromLatin1(name));
    }
    dlclose(lib);
    QSet<QString> found = dynamicNames(QStringLiteral(RFLINK01_PATH));
    // Set equality catches both a listed name that is missing and an extra symbol that leaked out.
    EXPECT_EQ(found, expected);
}
