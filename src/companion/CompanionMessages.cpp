// The companion's built-in Italian texts, by number: written out as italiano.vol at every start.

#include "companion/CompanionMessages.h"

#include "messages/MessageFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"

namespace companion {

namespace {

// A null key marks a message; a row with a key is a control text, which captionAssignments() turns
// into a control and a property. Rows must stay in ascending order, because the caption block goes
// in front of 1005 and applyCaptions() stops at the first number the table is too short for.
// Numbers are fixed references and have gaps, such as 10 to 18, that must not be closed. A line
// break is written as a backslash and an n, two characters, since a real one would split the row
// over two lines of the file.
constexpr messages::BuiltInMessage kTexts[] = {
    {1, nullptr, u"LCID=1040"},
    {2, nullptr, u"Acquisizioni dati. Codice macchina:"},
    {3, nullptr, u"attendere la ricezione dei dati..."},
    {4, nullptr, u"Impossibile aprire un file di scarico dati! "},
    {5, nullptr, u"Scaricato un blocco di: "},
    {6, nullptr, u" rifornimenti"},
    {7, nullptr, u"Attendere lo scaricamento del prossimo blocco...."},
    {8, nullptr, u"Nessuna operazione acquisita!"},
    {9, nullptr, u"Acquisizione dati ultimata. Rifornimenti acquisiti:"},
    {10, nullptr, u"Attenzione!!! Il programma VirOnLine.exe deve essere eseguito nella cartella del programma WinVirFree!"},
    {18, nullptr, u"Errore - Scarico dati annullato"},
    {19, nullptr, u"Comando trasmesso correttamente"},
    {20, nullptr, u"Trasmissione comando fallita "},
    {21, nullptr, u"VOL. Variazione giacenza pompa "},
    {22, nullptr, u" di litri "},
    {23, nullptr, u"Richiesta giacenze fallita "},
    {24, nullptr, u"Richiesta giacenze fallita:\\nIl codice macchina inserito non e' ancora OnLine!"},
    {25, nullptr, u"Lista cisterne. Codice macchina:"},
    {26, nullptr, u"Nessuna cisterna OnLine per il codice assegnato."},
    {27, nullptr, u"Cisterna collegata alla pompa "},
    {28, nullptr, u"Valori aggiornati al         : "},
    {29, nullptr, u"Giacenza calcolata           : "},
    {30, nullptr, u"Giacenza da sonda di livello : "},
    {31, nullptr, u"Pompa collegata alla cisterna: "},
    {32, nullptr, u"Rapporto comandi trasmessi. Codice macchina:"},
    {33, nullptr, u"Elenco comandi trasmessi"},
    {34, nullptr, u"Comando  N.Pompa: Trasmesso il:"},
    {35, nullptr, u"CORREGGI DATA    "},
    {36, nullptr, u"DISABILITA N."},
    {37, nullptr, u"RIABILITA  N."},
    {38, nullptr, u"SBLOCCO KM N."},
    {39, nullptr, u" IN CODA"},
    {40, nullptr, u" RICEVUTO "},
    {41, nullptr, u" ANNULLATO"},
    {42, nullptr, u"Ricevuto il:   "},
    {43, nullptr, u"Non ci sono comandi trasmessi."},
    {44, nullptr, u"Lista Impianti. Codice macchina:"},
    {45, nullptr, u"Elenco degli impianti collegati"},
    {46, nullptr, u"Codice macchina: "},
    {47, nullptr, u"Data creazione         Pompa    Totalizzatore"},
    {48, nullptr, u"Nessun carico effettuato."},
    {49, nullptr, u"Rapporto dei carichi in cisterna."},
    {50, nullptr, u"Elenco carichi in cisterna"},
    {51, nullptr, u"Cisterna: "},
    {52, nullptr, u" Data            Operazione      Giac.Prec  Nuova"},
    {53, nullptr, u"APPORTO:"},
    {54, nullptr, u"STORNO :"},
    {55, nullptr, u"Nessun carico effettuato."},
    {56, nullptr, u"VOL - Report stampato il "},
    {57, nullptr, u"Impossibile effettuare la stampa"},
    {58, nullptr, u"Il contenuto della finestra è stato copiato nella clipboard\\nPer copiarla nel programma desiderato premere CTRL+V \\noppure selezionare Modifica -> Incolla"},
    {59, nullptr, u"Errore"},
    {60, nullptr, u"Il file del linguaggio e' stato aggiornato. \\nRiavviare il programma."},
    {61, nullptr, u""},
    {62, nullptr, u"DISAB.AUTIS. "},
    {63, nullptr, u"RIAB. AUTIS. "},
    {64, nullptr, u"Periodo:  "},
    {65, nullptr, u"Totale litri caricati: "},
    {66, nullptr, u"Totale litri stornati: "},
    {67, nullptr, u"Connessione a internet fallita.\\n\\nVerificare:\\n - E' attiva una connessione a internet?\\n - C'e' un firewall che blocca il programma VirOnLine.exe ad effettuare chiamate HTTP sulla porta 80?\\n - E' necessario configurare un proxy server?\\nPotrebbe esserci una manutenzione sui server vireo-on-line"},
    {68, nullptr, u"SBL. PROSSIMO"},
    {69, nullptr, u"SBL. DA CARDS"},
    {70, nullptr, u"BLOCCA TUTTI "},
    {71, nullptr, u"SBLOCCA TUTTI"},
    {72, nullptr, u"Per l'accesso al web server e' necessario registrare un indirizzo email.\\nL'indirizzo email verra' utilizzato dal server VireoOnLine esclusivamente per l'invio di\\nallarmi e segnalazioni inerenti al servizio e non verra' divulgato a terzi.\\n\\nLa registrazione della email consentira' di ricevere:\\n- Allarmi sulla scorta minima delle cisterne e delle sonde di livello\\n- Allarmi di apparecchiature VireoOnLine non attive da un periodo di tempo\\n- Informazioni e report dai server VireoOnLine\\n- Informazioni riguardanti le manutenzioni programmate ai server VireoOnLine \\n- Aggiornamenti hardware e software \\n\\n Vuole procedere con l'inserimento dell'indirizzo email?"},
    {73, nullptr, u"Registrazione e-mail"},
    {74, nullptr, u"Inserire l'indirizzo e-mail (es:nome@server.it) :"},
    {75, nullptr, u"Indirizzo e-mail non valido, l'indirizzo deve essere nel formato nome@server.it"},
    {76, nullptr, u"Verifica indirizzo email"},
    {77, nullptr, u"Codice verifica:"},
    {78, nullptr, u"E' stata inviata una e-mail con un codice di verifica all'indirizzo:"},
    {79, nullptr, u"Recuperare l' e-mail per inserire il codice di verifica"},
    {80, nullptr, u"Verifica email"},
    {81, nullptr, u"Inserire il codice di verifica:"},
    {82, nullptr, u"Verifica e-mail fallita. E' necessario ripetere l'operazione."},
    {83, nullptr, u"E-mail autenticata correttamente."},
    {84, nullptr, u"E' stata inviata al browser la richiesta di apertura del server web."},
    {85, nullptr, u"Errore. Bisogna attendere almeno un minuto per inviare un altro comando"},
    {86, nullptr, u"Il totalizzatore dell'vireo si e' azzerato!!!\\nDovesse ripetersi questo messaggio occorre chiamare l'assistenza"},
    {1005, u"Forms.THttpTestForm.Label27.Caption", u"Giacenza calcolata"},
    {1006, u"Forms.THttpTestForm.Label28.Caption", u"Giacenza da sonda"},
    {1007, u"Forms.THttpTestForm.Panel1.Label11.Caption", u"Codice Macchina: "},
    {1008, u"Forms.THttpTestForm.Panel1.Label12.Caption", u"Dal record n.:"},
    {1009, u"Forms.THttpTestForm.Panel1.Label19.Caption", u"Config.:"},
    {1010, u"Forms.THttpTestForm.Panel1.Image1.Hint", u"Doppio click per richiamare l'accesso web."},
    {1011, u"Forms.THttpTestForm.Panel1.Label21.Caption", u"Codice Macchina:"},
    {1012, u"Forms.THttpTestForm.Panel1.SpeedButtonVeveInfo.Hint", u"Info"},
    {1013, u"Forms.THttpTestForm.Panel1.SpeedButtonStampante.Hint", u"Stampa il contenuto della finestra"},
    {1014, u"Forms.THttpTestForm.Panel1.SpeedButton1.Hint", u"Copia nella clipboard"},
    {1015, u"Forms.THttpTestForm.Panel1.GetButton.Caption", u"Acquisizione Dati"},
    {1016, u"Forms.THttpTestForm.Panel1.ButtonCorreggeData.Caption", u"Corregge data e ora"},
    {1017, u"Forms.THttpTestForm.Panel1.ButtonDisabilita.Caption", u"Disabilita  Vircard"},
    {1018, u"Forms.THttpTestForm.Panel1.ButtonGiacenze.Caption", u"Giacenze in cisterna"},
    {1019, u"Forms.THttpTestForm.Panel1.ButtonSblocco.Caption", u"Sblocco chilometri errati"},
    {1020, u"Forms.THttpTestForm.Panel1.ButtonEsiti.Caption", u"Rapporto comandi "},
    {1021, u"Forms.THttpTestForm.Panel1.ButtonImpianti.Caption", u"Rapporto impianti"},
    {1022, u"Forms.THttpTestForm.Panel1.ButtonRapportoCisterne.Caption", u"Rapporto cisterne"},
    {1023, u"Forms.THttpTestForm.PanelInserimento.Label20.Caption", u"Numero carta"},
    {1024, u"Forms.THttpTestForm.PanelInserimento.BitBtnDisabilita.Caption", u"Disabilita Automezzo"},
    {1025, u"Forms.THttpTestForm.PanelInserimento.BitBtnAnnulla.Caption", u"Annulla"},
    {1026, u"Forms.THttpTestForm.PanelInserimento.BitBtnRiabilita.Caption", u"Riabilita Automezzo"},
    {1027, u"Forms.THttpTestForm.PanelInserimento.Memo1.Lines.Strings", u"Inserire il numero di carta e cliccare sul tasto Disabilitazione per \\ndisabilitare la carta oppure sul tasto Ri-abilita per riabilitare una \\ncarta precedentemente disabilitata."},
    {1028, u"Forms.THttpTestForm.PanelInserimento.StaticText2.Caption", u"Disabilita o Abilita Carte"},
    {1029, u"Forms.THttpTestForm.PanelSblocco.Label24.Caption", u"Numero carta"},
    {1030, u"Forms.THttpTestForm.PanelSblocco.BitBtnSblocco.Caption", u"Sblocca"},
    {1031, u"Forms.THttpTestForm.PanelSblocco.BitBtnAnnullaSblocco.Caption", u"Annulla"},
    {1032, u"Forms.THttpTestForm.PanelSblocco.Memo3.Lines.Strings", u"Inserire il numero di carta e cliccare sul tasto Sblocca per \\nazzerare l'ultima impostazione di chilometri inserita all'ultimo rifornimento della carta. "},
    {1033, u"Forms.THttpTestForm.PanelSblocco.StaticText3.Caption", u"Sblocco chilometri errati"},
    {1034, u"Forms.THttpTestForm.PanelGiacenze.Label22.Caption", u"CISTERNA:"},
    {1035, u"Forms.THttpTestForm.PanelGiacenze.Label25.Caption", u"Giacenza "},
    {1036, u"Forms.THttpTestForm.PanelGiacenze.Label26.Caption", u"Giacenza"},
    {1037, u"Forms.THttpTestForm.PanelGiacenze.Label31.Caption", u"calcolata"},
    {1038, u"Forms.THttpTestForm.PanelGiacenze.Label33.Caption", u"da sonda"},
    {1039, u"Forms.THttpTestForm.PanelGiacenze.Label23.Caption", u"Numero della prima pompa collegata alla  cisterna     : "},
    {1040, u"Forms.THttpTestForm.PanelGiacenze.Label30.Caption", u"INFORMAZIONI AGGIUNTIVE SULLA CISTERNA"},
    {1041, u"Forms.THttpTestForm.PanelGiacenze.Label32.Caption", u"Valore analogico della sonda di livello (se presente) :        "},
    {1042, u"Forms.THttpTestForm.PanelGiacenze.Label34.Caption", u"ID univoco per l'identificazione  sul server SQL         :"},
    {1043, u"Forms.THttpTestForm.PanelGiacenze.Labeltredici.Caption", u"Aggiornata al:"},
    {1044, u"Forms.THttpTestForm.PanelGiacenze.LabelDataAgg.Caption", u"<non disponibile>"},
    {1045, u"Forms.THttpTestForm.PanelGiacenze.BitBtnApporto.Caption", u"Apporto ->"},
    {1046, u"Forms.THttpTestForm.PanelGiacenze.BitBtnStorno.Caption", u"<-Storno"},
    {1047, u"Forms.THttpTestForm.PanelGiacenze.Memo2.Lines.Strings", u"La giacenza CALCOLATA e' quella logica, viene aggiornata decrementato\\nil valore attuale ad ogni rifornimento effettuato.  \\nPer aggiornare il carico fatto in cisterna, inserire i valori e premere \\nAPPORTO, i valori verranno sommati alle giacenze attuali. Per fare una correzione ai valori proposti, inserire le giacenze corrette e \\ncliccare STORNO. \\nLa giacenza da SONDA e' quella calcolata dalla sonda di livello"},
    {1048, u"Forms.THttpTestForm.PanelGiacenze.StaticText1.Caption", u"Aggiornamento giacenza"},
    {1049, u"Forms.THttpTestForm.PanelGiacenze.ComboBoxListaCisterne.Hint", u"Fare doppio click per variare il nome della cisterna."},
    {1050, u"Forms.THttpTestForm.PanelGiacenze.ComboBoxNomiCisterne.Hint", u"Fare doppio click per variare il nome della cisterna"},
    {1051, u"Forms.THttpTestForm.PanelGiacenze.BitBtnEditCisterne.Hint", u"Modifica nomi cisterne"},
    {1052, u"Forms.THttpTestForm.PanelGiacenze.BitBtn3.Caption", u"Storico"},
    {1053, u"Forms.THttpTestForm.Panel1.SpeedButtonLingua.Hint", u"Seleziona la lingua"},
    {1054, u"Forms.THttpTestForm.PanelInserimento.BitBtnDisabilitaAutista.Caption", u"Disabilita Autista"},
    {1055, u"Forms.THttpTestForm.PanelInserimento.BitBtnRiabilitaAutista.Caption", u"Riabilita Autista"},
};

// Written ahead of message 1. Each line begins with the asterisk that marks a comment. The strings
// pass through QLatin1String, which takes one byte as one character, so they must stay plain
// ASCII: an accented letter stored as two UTF-8 bytes would come out as two wrong characters.
const char* const kHeader[] = {
    "* File dei messaggi nel programma VirOnLine",
    "* Tutti i messaggi nel programma VirOnLine sono stati raggruppati in questo file",
    "* per velocizzare la traduzione del programma",
    "* Le righe di commento iniziano con un asterisco",
    "* Il numero prima del messaggio e' il riferimento che il programma ha con il messaggio",
    "* NON VARIARE IL NUMERO",
};
// Written between message 86 and control text 1005. An empty string gives a bare CR LF, so the
// block is set off by blank lines. It asks the translator to change only the part after the equals
// sign; the key before it is there for orientation, as captionAssignments() takes its keys from
// kTexts and not from the file.
const char* const kBeforeCaptions[] = {
    "",       "***** INIZIO MESSAGGI DELLE MASCHERE E DEI BOTTONI", "***** TRADURRE SOLO LA PARTE DOPO IL SIMBOLO DI =",
    "******", "", "", "",
};

}  // namespace

// The span views the constant array itself, so nothing is copied and it stays valid for the whole
// run, together with the key and text pointers in its rows.
std::span<const messages::BuiltInMessage> builtInTexts() { return kTexts; }

QByteArray builtInMessageFile() {
    QByteArray out;
    // Every line goes through here, so each one ends in CR LF, the last included. The è in message
    // 58 becomes the single byte E8; a character outside Windows-1252 has no byte of its own, so
    // new texts must keep to that code page.
    auto put = [&out](const QString& line) { out += platform::cp1252::encode(line) + "\r\n"; };
    for (const char* c : kHeader) put(QLatin1String(c));
    for (const messages::BuiltInMessage& m : kTexts) {
        // The block hangs on the number 1005, not on the first row that has a key. If that row
        // were removed or renumbered, the block would drop out of the file without an error, and a
        // control text with a lower number would land above it.
        if (m.number == 1005)
            for (const char* c : kBeforeCaptions) put(QLatin1String(c));
        // Five digits with leading zeros: 1 gives "00001-" and 1005 gives "01005-". arg() works on
        // this prefix alone, and key and text are joined on afterwards, so a percent sign in a
        // text is never taken for a place marker.
        QString line = QStringLiteral("%1-").arg(m.number, 5, 10, QLatin1Char('0'));
        if (m.label) line += QString::fromUtf16(m.label) + QLatin1Char('=');
        // Spaces go out as they stand and must not be trimmed: messages 28 to 31 each have 29
        // characters before the colon, which lines the colons up. An empty text, such as message
        // 61, still gets its line with number and hyphen.
        put(line + QString::fromUtf16(m.text));
    }
    return out;
}

// The returned status is that of commit(), so the caller has to look at it to know whether the
// file is there. After a failure, loadMessageTable() can be given the path of another copy as
// `builtIn`, so that the run still reads its own texts.
platform::Status writeBuiltInMessageFile(const platform::WorkFolder& folder) {
    platform::AtomicFile file(folder.find(kMessageFile));
    file.write(builtInMessageFile());
    return file.commit();
}

// Loads in two layers. The table is emptied first, so a reload leaves no text of an earlier
// language behind. The built-in file follows and has to succeed; the override comes last because
// it is laid over the Italian texts, which would otherwise have the final word.
void loadMessageTable(messages::MessageTable& table, const platform::WorkFolder& folder, platform::Dialogs& dialogs,
                      platform::EndRequest& end, const QString& argument, const QString& builtIn) {
    table.clear();
    messages::MessageFileLoader::Rules rules;
    rules.builtInName = kMessageFile;
    rules.overrideName = kLanguageOverride;
    // The two limits differ, so the same line can be cut differently: one of 600 characters is a
    // single piece in italiano.vol but two pieces in the override. Message 72 is longer than that
    // and still fits the 999 allowed here.
    rules.builtInLineLimit = 999;
    rules.overrideLineLimit = 504;
    rules.unitPlaceholders = false;
    // The whole argument has to match: "debug" and "Debug" number the texts, "DEBUG1" does not.
    const bool numbered = argument.compare(QLatin1String("DEBUG"), Qt::CaseInsensitive) == 0;
    messages::MessageFileLoader loader(table, dialogs, rules, numbered);
    // `builtIn` is used as a path just as it is given, without a lookup in the work folder; when
    // it is empty, the folder's italiano.vol is read.
    if (!loader.loadBuiltIn(builtIn.isEmpty() ? folder.find(kMessageFile) : builtIn)) {
        dialogs.showMessage(QStringLiteral("Impossibile caricare i messaggi"));
        // The request does not interrupt the code here: the function returns to its caller as
        // usual, with the override unread and no promise that the table holds any text. The
        // message above is therefore written out in place instead of being looked up by number.
        end.request();
        return;
    }
    // This is the name that CompanionService::copyLanguageFile() writes, so a language chosen
    // there reaches the table at the next load. Nothing here depends on how this step ends, as the
    // Italian texts are already in.
    loader.loadOverride(folder.find(kLanguageOverride));
}

}  // namespace companion
