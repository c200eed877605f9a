#pragma once

#include "platform/Dialogs.h"
#include "platform/PrivateFolder.h"
#include "platform/Result.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace shell {

struct Services;

// Every key of section "Data" of the settings file, held as plain values with their defaults and conversions.
// Values that the main window shows in controls (the proxy fields, the cloud-box record id, the customer code of
// the cloud-box editions, the vehicle range) are plain fields here; the main window copies them to its controls
// after `load` and back before `save`.
//
// Forms of the keys: a "SI"/"NO" text is held as read and tested by its users for exactly "SI" (or "NO"); a flag
// is yes exactly when the text is "SI" and is written "SI"/"NO"; a number that is not a whole number takes its
// default; a text is held as read.
class ProgramSettings {
public:
    // The program version this build records; a settings file recording another one means a first run.
    static constexpr const char* kVersion = "01.15.05";
    static constexpr const char* kSection = "Data";
    static constexpr const char* kWriteErrorText = "Try - Catch WriteIniFile";

    // `hostZuboxDefault` is the cloud box service's address ending in "/servlet/", from the module that owns the
    // host names.
    ProgramSettings(QString path, QString hostZuboxDefault);

    // The settings file of a program: <working folder>/<program name in lower case>.ini, found whatever its case.
    static QString pathFor(const platform::WorkFolder& folder, const QString& programName);

    // Reads every key; a missing file gives every default. The defaults of `autoScarico` and `registroSpagna`
    // depend on whether fiscalog.exe stands in the working folder. A file that could not be read whole also gives
    // every default, and this object then never writes it: its keys would go back to the defaults.
    platform::Status load(const platform::WorkFolder& folder);
    // Writes the keys this run changed since it read or last wrote them onto the file as it is now, under the
    // folder's writer lock, keeping the file's other keys, sections and lines, its mode and its group; a key the file
    // lacks is written too, in the program's order, and the version this build records always. Atomic: a failure
    // leaves the old file whole and nothing half written. A key this run did not change keeps what the file holds, so
    // a run never puts back a value it read at its start over another station's change (a last id another station's
    // download stored, a setting changed there). A key changed here and by another station since is a conflict
    // (`platform::mergeKey`): a last id (`isPosition`) keeps the other station's, any other key takes this run's;
    // each is noted for `takeSaveConflicts`.
    platform::Status save() const;
    // Whether `save` may write the file at all: not a file `load` could not read whole, nor one this account may not
    // replace (`platform::replaceable`); the refusal names the file and the reason. A save may still fail as it
    // writes.
    platform::Status writable() const;
    // The keys that hold a download's position: `UltimoID` (the cloud box) and `FluvexUltimoID` (the online service).
    static bool isPosition(const char* key);
    // A position key as the file holds it now when another run has moved it since this one last read or wrote it
    // (a download page taken under the writer lock: that run stored pages since this one asked for its page).
    std::optional<QString> positionMovedElsewhere(const QString& key) const;
    // The id the file holds taken as this run's own (the next page is asked from it).
    void adoptPosition(const QString& key, const QString& id);
    std::optional<QString> fluvexUltimoIdMovedElsewhere() const {
        return positionMovedElsewhere(QStringLiteral("FluvexUltimoID"));
    }
    void adoptFluvexUltimoId(const QString& id) { adoptPosition(QStringLiteral("FluvexUltimoID"), id); }
    // The conflicts the saves met since the last call, as event-log texts (no value named).
    QStringList takeSaveConflicts() const;
    // `save`, telling the user once when it fails (the program's text, then the file and the reason: a folder busy
    // with another run's change names its holder and the wait) and logging it; the caller goes on either way. A file
    // the load could not read was told then, and is not told again.
    void saveOrWarn(const Services& services) const;

    const QString& path() const { return m_path; }
    // The cloud box address that stands when the file names none, known only once [Hosts] is read (after
    // `load`): `hostZubox` follows it unless the file named another one. The address an earlier build put in the
    // file in place of the [Hosts] one counts as none.
    void setHostZuboxDefault(const QString& address);
    // `CurrentVertion` as the file recorded it at `load` (empty when missing).
    const QString& recordedVersion() const { return m_recordedVersion; }
    // False when the file stood there but `load` could not read it whole: its recorded version is unknown, not
    // missing.
    bool readWhole() const { return m_unread.ok(); }

    // The fixed vehicle range of the history filters: the texts of `MaskEditDalMezzo` and `MaskEditAlMezzo`
    // (four digits each) when both `dalMezzo` and `alMezzo` are set, and then both fields are disabled;
    // nothing when the fields are to be emptied and left as they are.
    std::optional<std::pair<QString, QString>> vehicleRange() const;

    // Internet, online service and cloud box.
    bool proxyAuto = true;                      // ProxyAuto "1"/"0": CheckBoxProxy
    QString proxyHost;                          // ProxyHostEdit
    QString proxyPort = QStringLiteral("80");   // ProxyPortEdit
    QString proxyPw;                            // ProxyPasswordEdit
    QString proxyUser;                          // ProxyUsernameEdit
    QString ultimoId = QStringLiteral("0");     // DalRecordEdit
    QString autKey;
    QString codCliente = QStringLiteral("0000");  // MaskEditCodVireo
    QString hostZubox;
    QString fluvexCM = QStringLiteral("0000");    // also shown in EditFluvexCM
    QString fluvexUltimoId = QStringLiteral("0");
    QString autoScarico = QStringLiteral("NO");

    // Edition, version and start-up.
    QString hd = QStringLiteral("Vireo");         // EditionName as start-up settles it
    bool forceHD = false;
    QString ultimaCkVersione = QString::fromLatin1(kVersion);
    bool volServer = false;                       // ReceiverEnabled
    QString ricercaRfid = QStringLiteral("NO");
    QString buttonLAN = QStringLiteral("NO");     // never written
    QString zuPassReader = QStringLiteral("NO");  // never written; "SI" enables CheckBoxZuPass
    // Folder of temporary and report files, a prefix that file names are appended to. The default is the
    // account's own folder (`platform::privateFolderPath`), stored as "C:\tmp\" so that every account sharing
    // the settings file reads it as its own; a stored value is read with "\" as "/".
    QString localTmpFiles;
    QString uidList = QStringLiteral("NO");
    QString soloPompa;
    QString virPassButton = QStringLiteral("NO");

    // Units and reports. The three unit texts are held with one blank after them.
    QString unit = QStringLiteral("Litri ");
    QString uniCorta = QStringLiteral("L. ");
    QString uniChilom = QStringLiteral("Chilometri");
    QString uniKm = QStringLiteral("Km ");
    bool litri100km = false;
    int consumoMax = 50;
    QString doppiWarning = QStringLiteral("NO");
    bool fullPeriod = false;
    QString intestaReport;
    QString intestazioneXLS = QStringLiteral("NO");
    QString dalMezzo;
    QString alMezzo;
    QString registroSpagna = QStringLiteral("NO");
    QString wizard = QStringLiteral("SI");

    // User-level permissions.
    QString userKm = QStringLiteral("NO");
    QString userAnagrafica = QStringLiteral("NO");
    QString userModifica = QStringLiteral("NO");
    QString userVireoOnLine = QStringLiteral("NO");
    // The fixed part of the service access code that the user-level switches ask for, ahead of the customer
    // code. Set by hand in the file only, never written, never logged.
    QString codiceServizio = QStringLiteral("583946");
    // The sector key of the cards' MIFARE sectors (12 hexadecimal digits) that the contactless desk reader loads.
    // Set by hand in the file only, never written, never logged.
    QString chiaveSettoreRF = QStringLiteral("FFFFFFFFFFFF");
    // The file of the RF desk reader's library, loaded while the program runs; none: no RF desk reader.
    // Set by hand in the file only, never written.
    QString libreriaLettoreRF;
    // The PIN that opens memory cards for writing (four hexadecimal digits). Set by hand in the file only, never
    // written, never logged.
    QString pinCartaMemoria = QStringLiteral("b7e4");
    // The memory-card reader's command set, "PCSC" or "ACS"; empty: chosen by the reader's name. Set by hand in
    // the file only, never written.
    QString comandiCartaMemoria;
    // The kilometre unlock code's multiplier, an integrity constant of the system with no built-in value: without
    // it no unlock code is computed. Set by hand in the file only, never written, never logged or shown.
    QString moltiplicatoreSbloccoKm;

    // Controller link, devices and other windows.
    bool autotaraturaX10 = false;
    int lanRXtimeoutMilli = 3000;
    int lanCharTimeoutMilli = 300;
    QString terminalCom = QStringLiteral("COM1");
    QString autistiLimitePompe = QStringLiteral("NO");
    QString serverSinc = QStringLiteral("NO");
    bool srvSyncVisible = false;
    QString esterniDalNum = QStringLiteral("90");
    QString editorTracciati = QStringLiteral("NO");
    QString infoStoricoCisterne = QStringLiteral("SI");
    QString infoImportaEsterni = QStringLiteral("SI");
    QString storicoCist = QStringLiteral("NO");

    // The temporary folder when the settings name none.
    static QString defaultLocalTmpFiles();
    static constexpr const char* kStoredDefaultTmp = "C:\\tmp\\";
    // `localTmpFiles` is the account's own default folder, which start-up checks before use.
    bool usesDefaultLocalTmpFiles() const;
    // Another folder for this run only (the default one was refused): the settings keep the default.
    void useLocalTmpFilesForRun(const QString& folder);
    // A fresh folder of the account's own for this run only, held until the settings go at the run's end, which
    // removes it.
    void useLocalTmpFilesForRun(platform::FreshPrivateFolder folder);
    // `LocalTmpFiles` as the settings file holds it.
    QString storedLocalTmpFiles() const;
    // A stored folder value as this platform uses it.
    static QString localTmpFromStored(const QString& stored);

private:
    QString m_path;
    QString m_hostZuboxDefault;
    platform::Status m_unread = platform::success();  // what `load` met in a file it could not read whole
    QString m_recordedVersion;
    // Each key's text as this run last read or wrote it: a save writes only the keys whose value differs from it.
    mutable QHash<QString, QString> m_known;
    mutable QStringList m_conflicts;
    bool m_localTmpForRunOnly = false;
    std::shared_ptr<platform::FreshPrivateFolder> m_runFolder;
};

// The first-run check of a new program version, at start-up after `load`: when the file recorded another
// version, shows the first-run notice, deletes the language overrides when an earlier version had run, and asks
// the program to end (the end takes effect once start-up is over; the save at exit records this version).
// True when the notice was given. A file `load` could not read whole is no new installation: the run goes on with
// the defaults (the load's failure is told by the caller) and nothing is deleted.
bool checkProgramVersion(const ProgramSettings& settings, const platform::WorkFolder& folder,
                         platform::Dialogs& dialogs, platform::EndRequest& end);

}  // namespace shell
