#include "shell/ProgramSettings.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/PrivateFolder.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/Services.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <utility>
#include <variant>

namespace shell {
namespace {

using P = ProgramSettings;

// How a key's text becomes its held value and back.
enum class Form {
    Text,      // held and written as read ("SI"/"NO" texts too)
    Unit,      // a text held with one blank after it
    Flag,      // yes exactly for "SI"; written "SI"/"NO"
    OneZero,   // yes exactly for "1"; written "1"/"0"
    Number,    // a whole number, else the default
    TmpFolder, // the temporary folder prefix
};

struct Key {
    const char* name;
    Form form;
    std::variant<QString P::*, bool P::*, int P::*> member;
    bool written = true;
};

// Keys in the order they are written; a file written by the program alone holds them in this order. The
// version key, which is not held, stands between `LanCharTimeoutMilli` and `InfoStoricoCisterne`.
const Key kKeys[] = {
    {"ProxyAuto", Form::OneZero, &P::proxyAuto},
    {"ProxyHost", Form::Text, &P::proxyHost},
    {"ProxyPort", Form::Text, &P::proxyPort},
    {"ProxyPw", Form::Text, &P::proxyPw},
    {"ProxyUser", Form::Text, &P::proxyUser},
    {"esterniDalNum", Form::Text, &P::esterniDalNum},
    {"UltimoID", Form::Text, &P::ultimoId},
    {"AutKey", Form::Text, &P::autKey},
    {"CodCliente", Form::Text, &P::codCliente},
    {"HostZubox", Form::Text, &P::hostZubox},
    {"ServerSinc", Form::Text, &P::serverSinc},
    {"StoricoCist", Form::Text, &P::storicoCist},
    {"TerminalCom", Form::Text, &P::terminalCom},
    {"fluvexCM", Form::Text, &P::fluvexCM},
    {"FluvexUltimoID", Form::Text, &P::fluvexUltimoId},
    {"autotaraturaX10", Form::Flag, &P::autotaraturaX10},
    {"Unit", Form::Unit, &P::unit},
    {"UniCorta", Form::Unit, &P::uniCorta},
    {"UniChilom", Form::Text, &P::uniChilom},
    {"UniKm", Form::Unit, &P::uniKm},
    {"litri100km", Form::Flag, &P::litri100km},
    {"hd", Form::Text, &P::hd},
    {"ultimaCkVersione", Form::Text, &P::ultimaCkVersione},
    {"UserKm", Form::Text, &P::userKm},
    {"UserAnagrafica", Form::Text, &P::userAnagrafica},
    {"UserModifica", Form::Text, &P::userModifica},
    {"UserVireoOnLine", Form::Text, &P::userVireoOnLine},
    {"IntestazioneXLS", Form::Text, &P::intestazioneXLS},
    {"EditorTracciati", Form::Text, &P::editorTracciati},
    {"SrvSyncVisible", Form::Flag, &P::srvSyncVisible},
    {"FullPeriod", Form::Flag, &P::fullPeriod},
    {"VOLserver", Form::Flag, &P::volServer},
    {"Wizard", Form::Text, &P::wizard},
    {"LocalTmpFiles", Form::TmpFolder, &P::localTmpFiles},
    {"forceHD", Form::Flag, &P::forceHD},
    {"AutistiLimitePompe", Form::Text, &P::autistiLimitePompe},
    {"LanRXtimeoutMilli", Form::Number, &P::lanRXtimeoutMilli},
    {"LanCharTimeoutMilli", Form::Number, &P::lanCharTimeoutMilli},
    // CurrentVertion goes here.
    {"InfoStoricoCisterne", Form::Text, &P::infoStoricoCisterne},
    {"InfoImportaEsterni", Form::Text, &P::infoImportaEsterni},
    {"VirPassButton", Form::Text, &P::virPassButton},
    {"UIDlist", Form::Text, &P::uidList},
    {"intestaReport", Form::Text, &P::intestaReport},
    {"soloPompa", Form::Text, &P::soloPompa},
    {"ricercaRfid", Form::Text, &P::ricercaRfid},
    {"dalMezzo", Form::Text, &P::dalMezzo},
    {"alMezzo", Form::Text, &P::alMezzo},
    {"consumoMax", Form::Number, &P::consumoMax},
    {"autoScarico", Form::Text, &P::autoScarico},
    {"registroSpagna", Form::Text, &P::registroSpagna},
    {"doppiWarning", Form::Text, &P::doppiWarning},
    // Set by hand in the file only.
    {"zuPassReader", Form::Text, &P::zuPassReader, false},
    {"buttonLAN", Form::Text, &P::buttonLAN, false},
    {"CodiceServizio", Form::Text, &P::codiceServizio, false},
    {"ChiaveSettoreRF", Form::Text, &P::chiaveSettoreRF, false},
    {"LibreriaLettoreRF", Form::Text, &P::libreriaLettoreRF, false},
    {"PinCartaMemoria", Form::Text, &P::pinCartaMemoria, false},
    {"ComandiCartaMemoria", Form::Text, &P::comandiCartaMemoria, false},
    {"MoltiplicatoreSbloccoKm", Form::Text, &P::moltiplicatoreSbloccoKm, false},
};

constexpr const char* kVersionKey = "CurrentVertion";
constexpr const char* kVersionBefore = "InfoStoricoCisterne";

QString text(const char* s) { return QString::fromLatin1(s); }

QString heldText(const P& s, const Key& k) {
    switch (k.form) {
    case Form::TmpFolder: return s.storedLocalTmpFiles();
    case Form::Flag: return s.*std::get<bool P::*>(k.member) ? QStringLiteral("SI") : QStringLiteral("NO");
    case Form::OneZero: return s.*std::get<bool P::*>(k.member) ? QStringLiteral("1") : QStringLiteral("0");
    case Form::Number: return QString::number(s.*std::get<int P::*>(k.member));
    default: return s.*std::get<QString P::*>(k.member);
    }
}

void readKey(P& s, const platform::IniFile& ini, const Key& k) {
    const QString section = text(P::kSection);
    const QString name = text(k.name);
    // The default is the value the member holds before reading.
    switch (k.form) {
    case Form::Flag:
        s.*std::get<bool P::*>(k.member) = ini.readString(section, name, heldText(s, k)) == QLatin1String("SI");
        break;
    case Form::OneZero:
        s.*std::get<bool P::*>(k.member) = ini.readString(section, name, heldText(s, k)) == QLatin1String("1");
        break;
    case Form::Number: {
        int& n = s.*std::get<int P::*>(k.member);
        n = ini.readInteger(section, name, n);
        break;
    }
    case Form::Unit: {
        QString& v = s.*std::get<QString P::*>(k.member);
        v = ini.readString(section, name, v.chopped(1)) + QLatin1Char(' ');
        break;
    }
    case Form::TmpFolder: {
        QString& v = s.*std::get<QString P::*>(k.member);
        v = ini.hasKey(section, name) ? P::localTmpFromStored(ini.readString(section, name)) : P::defaultLocalTmpFiles();
        break;
    }
    case Form::Text: {
        QString& v = s.*std::get<QString P::*>(k.member);
        v = ini.readString(section, name, v);
        break;
    }
    }
}

bool opensForReading(const QString& path) { return platform::isReadableFile(path); }

}  // namespace

ProgramSettings::ProgramSettings(QString path, QString hostZuboxDefault)
    : localTmpFiles(defaultLocalTmpFiles()),
      m_path(std::move(path)),
      m_hostZuboxDefault(std::move(hostZuboxDefault)) {
    hostZubox = m_hostZuboxDefault;
}

QString ProgramSettings::pathFor(const platform::WorkFolder& folder, const QString& programName) {
    return folder.find(programName.toLower() + QStringLiteral(".ini"));
}

QString ProgramSettings::defaultLocalTmpFiles() { return platform::privateFolderPath(); }

QString ProgramSettings::localTmpFromStored(const QString& stored) {
    // A Windows drive path ("C:\tmp\", the default that every account writes) names no folder on this platform.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(stored).hasMatch()) return defaultLocalTmpFiles();
    QString v = stored;
    v.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The one folder that earlier builds shared between every account of the machine is never used again.
    if (QDir::cleanPath(v) == QDir::cleanPath(QDir::tempPath() + QStringLiteral("/winvirfree"))) return defaultLocalTmpFiles();
    return v;
}

bool ProgramSettings::usesDefaultLocalTmpFiles() const {
    return !m_localTmpForRunOnly && localTmpFiles == defaultLocalTmpFiles();
}

void ProgramSettings::useLocalTmpFilesForRun(const QString& folder) {
    localTmpFiles = folder;
    m_localTmpForRunOnly = true;
}

void ProgramSettings::useLocalTmpFilesForRun(platform::FreshPrivateFolder folder) {
    useLocalTmpFilesForRun(folder.path());
    m_runFolder = std::make_shared<platform::FreshPrivateFolder>(std::move(folder));
}

QString ProgramSettings::storedLocalTmpFiles() const {
    // Several accounts share the file: the default is stored as such, and each account reads it as its own folder.
    if (m_localTmpForRunOnly || localTmpFiles == defaultLocalTmpFiles()) return QString::fromLatin1(kStoredDefaultTmp);
    return localTmpFiles;
}

void ProgramSettings::setHostZuboxDefault(const QString& address) {
    if (hostZubox == m_hostZuboxDefault) hostZubox = address;
    m_hostZuboxDefault = address;
}

platform::Status ProgramSettings::load(const platform::WorkFolder& folder) {
    platform::IniFile ini(m_path);
    const platform::Status read = ini.load();

    // Where the fiscal register program is installed, the automatic download and the register variant are on.
    const QString fiscalDefault = opensForReading(folder.find(QStringLiteral("fiscalog.exe"))) ? QStringLiteral("SI")
                                                                                              : QStringLiteral("NO");
    *this = ProgramSettings(m_path, m_hostZuboxDefault);
    autoScarico = fiscalDefault;
    registroSpagna = fiscalDefault;
    for (const Key& k : kKeys) readKey(*this, ini, k);
    m_recordedVersion = ini.readString(text(kSection), text(kVersionKey));
    for (const Key& k : kKeys) m_known.insert(text(k.name), heldText(*this, k));
    m_unread = read;
    return read;  // an unreadable file leaves every default, and says why
}

platform::Status ProgramSettings::writable() const {
    if (!m_unread.ok()) return platform::namingFile(m_path, platform::refusedRewrite(m_unread.error()));
    // A file read whole is still refused by every rewrite when this account may not replace it (another account's
    // file, a read-only one): asked now, so the unit choice does not promise a save that the end of the run refuses.
    return platform::replaceable(m_path);
}

platform::Status ProgramSettings::save() const {
    if (auto st = writable(); !st.ok()) return st;
    platform::WriterLock lock;
    if (auto st = lock.take(QFileInfo(m_path).absolutePath()); !st.ok()) return st;
    platform::IniFile ini(m_path);
    // Read again: other sections and keys, written meanwhile by others, stay as the file has them now.
    if (auto st = ini.load(); !st.ok()) return st;
    const QString section = text(kSection);
    // The file's values in the form this object holds them, for the comparison with what this run holds.
    ProgramSettings now(m_path, m_hostZuboxDefault);
    QStringList conflicts;
    for (const Key& k : kKeys) {
        if (!k.written) continue;
        // The version this build records goes into every save.
        if (qstrcmp(k.name, kVersionBefore) == 0) ini.writeString(section, text(kVersionKey), text(kVersion));
        const QString name = text(k.name);
        std::optional<QString> held;
        if (ini.hasKey(section, name)) {
            readKey(now, ini, k);
            held = heldText(now, k);
        }
        const bool position = isPosition(k.name);
        const platform::KeyMerge merge = platform::mergeKey(heldText(*this, k), m_known.value(name), held, position);
        if (merge.conflict) conflicts << platform::keyConflictText(QFileInfo(m_path).fileName(), name, position);
        if (merge.write) ini.writeString(section, name, heldText(*this, k));
    }
    auto st = ini.save();
    if (!st.ok()) return st;
    // What this run holds is settled with the file: a key is written again only when the run changes it again. A
    // position the file kept from another station stays unknown to this object until its download reads it
    // (`positionMovedElsewhere`).
    for (const Key& k : kKeys)
        if (k.written) m_known.insert(text(k.name), heldText(*this, k));
    m_conflicts << conflicts;
    return st;
}

bool ProgramSettings::isPosition(const char* key) {
    return qstrcmp(key, "UltimoID") == 0 || qstrcmp(key, "FluvexUltimoID") == 0;
}

std::optional<QString> ProgramSettings::positionMovedElsewhere(const QString& key) const {
    platform::IniFile ini(m_path);
    if (!ini.load().ok() || !ini.hasKey(text(kSection), key)) return std::nullopt;
    // A value from a file any account of the group can write: a line of a number, never a page.
    const QString id = ini.readString(text(kSection), key).left(64);
    if (id == m_known.value(key)) return std::nullopt;
    return id;
}

void ProgramSettings::adoptPosition(const QString& key, const QString& id) {
    for (const Key& k : kKeys)
        if (key == text(k.name) && k.form == Form::Text) this->*std::get<QString P::*>(k.member) = id;
    m_known.insert(key, id);
}

QStringList ProgramSettings::takeSaveConflicts() const { return std::exchange(m_conflicts, {}); }

void ProgramSettings::saveOrWarn(const Services& services) const {
    const platform::Status saved = save();
    if (saved.ok() || !m_unread.ok()) return;
    const QString why = platform::namingFile(m_path, saved.error()).detail;
    services.log.logEvent(EventLog::Errors, why);
    services.dialogs.showMessage(text(kWriteErrorText) + QLatin1Char('\n') + why);
}

std::optional<std::pair<QString, QString>> ProgramSettings::vehicleRange() const {
    if (dalMezzo.isEmpty() || alMezzo.isEmpty()) return std::nullopt;
    // Four digits with leading zeros: characters 2 to 5 of n + 10000.
    const auto field = [](const QString& v, int otherwise) {
        bool ok = false;
        int n = v.trimmed().toInt(&ok);
        if (!ok) n = otherwise;
        return QString::number(qint64(n) + 10000).mid(1, 4);  // wide: a setting near the largest int does not wrap
    };
    return std::make_pair(field(dalMezzo, 0), field(alMezzo, 9999));
}

bool checkProgramVersion(const ProgramSettings& settings, const platform::WorkFolder& folder,
                         platform::Dialogs& dialogs, platform::EndRequest& end) {
    const QString version = QString::fromLatin1(ProgramSettings::kVersion);
    // Unread, the file may well record this version: ending every run on it would stop the program for good.
    if (!settings.readWhole() || settings.recordedVersion() == version) return false;
    dialogs.showMessage(QStringLiteral("\n***** PRIMA ESECUZIONE DI QUESTA NUOVA VERSIONE DEL PROGRAMMA:") + version +
                        QStringLiteral(" ****** \nPer favore riavvia questo programma per l'aggiornamento dei "
                                       "messaggi\n\n***** NEW PROGRAM VERTION:") +
                        version + QStringLiteral(" *****\n Please restart this program and reselect language!"));
    // Language overrides of an earlier version would hide the new texts.
    if (!settings.recordedVersion().isEmpty()) {
        QFile::remove(folder.find(QStringLiteral("linguadef.txt")));
        QFile::remove(folder.find(QStringLiteral("linguadefvol.txt")));
    }
    end.request();
    return true;
}

}  // namespace shell
