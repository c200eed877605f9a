/*
 * Runs the card desk: it asks for the access code, opens the reader, reads a card into the editor,
 * writes cards singly or in series, and hands a data card to the download that suits it.
 * openCardDesk is the main path, and the button handlers then work on the state it leaves in
 * CardDesk. There readImage holds the card last read and editImage the one to be written, while
 * writeEnabled decides what the write button does. Window callbacks are optional and tested before
 * each call, but those of Env are called untested and must be set.
 */
#include "cards/CardDeskFlow.h"

#include "platform/AppendFile.h"
#include "cards/CardBytes.h"
#include "cards/DeskFiles.h"

#include "platform/Codec.h"
#include "platform/TextFile.h"
#include "shell/Edition.h"
#include "shell/Notices.h"

#include <QtCore/QFile>

namespace cards {

namespace {

// The kinds of card the editor shows on a page of their own.
bool hasEditorPage(int kind) {
    // The kind is compared as a plain number because a card can carry a code that is no CardKind.
    for (CardKind k : {CardKind::Vehicle, CardKind::Driver, CardKind::DataAlt, CardKind::Data, CardKind::Programming,
                       CardKind::Table})
        if (kind == static_cast<int>(k)) return true;
    return false;
}

constexpr int kSetupFailed = 41;
constexpr int kDeskErrorCaption = 3;
constexpr int kWaitForCard = 53;
constexpr int kNotADataCard = 54;
constexpr int kNoData = 55;
constexpr int kNotAValidDataCard = 56;
constexpr int kWaitForWrite = 80;
// This one goes to logEvent as the kind of event, not to text().
constexpr int kTagLimit = 6;
constexpr int kTemplateCardNeeded = 557;
constexpr int kHighestSeriesNumber = 9999;
constexpr const char* kAccessFile = "virdesk.sec";
constexpr int kAccessLineMax = 78;
// The access file holds one code line: a larger file is none the program wrote, refused unread.
constexpr qint64 kAccessFileBound = 64 * 1024;

bool isEdition(const QString& edition, const QString& name) { return edition == name; }

}  // namespace

// The two bytes are read as hi x 100 + lo. 89 and 99 go to the controller format, 90 and 12 to
// Series900, 90 and 99 are not valid. A hi of 100 or more reaches 10000 and so returns to the
// controller format, which is why that test stands before the one on lo.
DataCardRoute dataCardRoute(int hi, int lo) {
    if (hi < 90) return DataCardRoute::ControllerFormat;
    if (hi * 100 + lo >= 10000) return DataCardRoute::ControllerFormat;
    if (lo < 99) return DataCardRoute::Series900;
    return DataCardRoute::NotValid;
}

// A state not listed counts as no data, so a card with an unlisted code ends in the message that
// there is none.
bool hasDataToDownload(int state) {
    switch (state) {
    case 2: case 3: case 6: case 9: case 10: case 11: return true;
    default: return false;
    }
}

// 9998 gives 9999; 9999 gives nothing, which ends the series in buttonScriviContinuaClick.
std::optional<int> nextInSeries(int n) {
    if (n + 1 > kHighestSeriesNumber) return std::nullopt;
    return n + 1;
}

bool accessCodeMatches(const QByteArray& fileBytes, const QString& typed) {
    // The first line as stored, without its line end: a file saved with one would otherwise lock everyone out.
    QByteArrayView line = platform::text::withoutByteOrderMark(fileBytes);
    // The cut comes before the search for the line end, so a longer line is compared by its first
    // 78 bytes.
    line = line.first(qMin(line.size(), qsizetype(kAccessLineMax)));
    if (const char* end = platform::findLineEnd(line.data(), line.data() + line.size())) line = line.first(end - line.data());
    return platform::cp1252::decode(line) == typed;
}

CardDeskFlow::CardDeskFlow(CardDesk& desk, CardTransfer& transfer, DeskReaderSearch& search, DeskReaders readers,
                           SmartCardKit& kit, UidList& uids, Window window, Env env)
    : m_desk(desk), m_transfer(transfer), m_search(search), m_readers(readers), m_kit(kit), m_uids(uids),
      m_window(std::move(window)), m_env(std::move(env)) {}

void CardDeskFlow::panel(int message) {
    if (m_window.messagePanel) m_window.messagePanel(text(message));
}

void CardDeskFlow::clearPanel() {
    if (m_window.messagePanel) m_window.messagePanel(QString());
}

// Both arguments are text numbers, the message first and its caption second.
void CardDeskFlow::box(int message, int caption) {
    m_env.services.dialogs.messageBox(text(message), text(caption), platform::Dialogs::OkOnly,
                                      platform::Dialogs::Warning);
}

// The flag and its display change together here, so go through this method rather than setting
// writeEnabled directly.
void CardDeskFlow::setWriteEnabled(bool on) {
    m_desk.writeEnabled = on;
    if (m_window.showWriteEnabled) m_window.showWriteEnabled(on);
}

void CardDeskFlow::speedButtonVirdeskClick() {
    QFile sec(m_env.services.folder.find(QString::fromLatin1(kAccessFile)));
    if (platform::openForReading(sec).ok()) {
        // A code the disk could not read whole opens nothing: the part before the error would match as the code.
        const auto read = platform::readToEnd(sec, kAccessFileBound);
        // Closed before the question, so the file is not held open while the user types.
        sec.close();
        if (!read.ok()) {
            m_env.services.dialogs.showMessage(platform::unreadMessage(read.error()));
            return;
        }
        const QByteArray& stored = read.value();
        const auto typed = m_env.services.dialogs.inputQuery(QStringLiteral("Richiesta di abilitazione all'VirDesktop"),
                                                             QStringLiteral("Digitare il codice di accesso:"),
                                                             QString(), true);
        // A cancelled question and a wrong code both end here without a message.
        if (!typed || !accessCodeMatches(stored, *typed)) return;
    }
    openCardDesk(false);
}

// With `download` set the desk is opened to fetch the data of a card, otherwise to edit one. The
// desk button stays disabled while the reader is opened and the card is read, so a path that
// leaves early has to enable it again: firstRun does so on a cancel, reportDeskReadFailure after a
// failed read.
void CardDeskFlow::openCardDesk(bool download) {
    if (m_window.enableDeskButton) m_window.enableDeskButton(false);
    if (m_window.closeLink) m_window.closeLink();

    // The first run happens when the reader file cannot be read. A reader that is named there but
    // does not open still counts as success, since openReaderOfFile has already started a search.
    if (!openReaderOfFile() && !firstRun()) return;

    panel(kWaitForCard);
    setWriteEnabled(false);
    if (const auto stored = desk::loadTemplate(m_env.services.folder)) {
        // The template passes through readImage so that its customer code can be taken and the
        // editor filled from it. Both images are cleared afterwards, or the template could pass
        // for a card that was read; the customer code stays in m_desk.
        std::copy(stored->begin(), stored->end(), m_desk.readImage.bytes.begin() + CardImage::kRecord);
        m_desk.templateCustomerHi = m_desk.readImage[32];
        m_desk.templateCustomerLo = m_desk.readImage[33];
        if (m_window.fillCardEditor) m_window.fillCardEditor();
        // Writing was switched off above and comes back on here if the editor, now showing the
        // template, reports its tick.
        const DeskEditor& editor = m_transfer.editor();
        if (editor.idAndCheckTicked && editor.idAndCheckTicked()) setWriteEnabled(true);
    }
    m_desk.readImage.clearForRead();
    m_desk.editImage.clearForRead();

    // The editor is filled after a successful read, and a window without fillCardEditor is treated
    // as a failed read.
    if (!m_transfer.readCard() || !(m_window.fillCardEditor && m_window.fillCardEditor())) {
        reportDeskReadFailure(false);
        return;
    }
    clearPanel();
    // Enabled before the branches below, so that each of their returns leaves the button usable.
    if (m_window.enableDeskButton) m_window.enableDeskButton(true);

    const int kind = m_desk.readImage.kind();
    // Asked to download from a card of another kind, the desk offers to make a data card instead.
    if (download && kind != static_cast<int>(CardKind::Data) && kind != static_cast<int>(CardKind::DataAlt)) {
        encodeDataCard();
        return;
    }
    if (download && !hasDataToDownload(m_desk.readImage[44])) {
        if (downloads.nothingToDownload) downloads.nothingToDownload();
        if (m_window.beep) m_window.beep();
        m_env.services.dialogs.showMessage(text(kNoData));
        return;
    }
    if (m_window.setEditorClock) m_window.setEditorClock();
    if (m_window.showEditor) m_window.showEditor(true);
    if (m_window.beep) m_window.beep();
    if (download) {
        if (m_window.showEditor) m_window.showEditor(false);
        dispatchDownload();
    }
}

// Returns false when the file naming the reader cannot be read, which sends the caller to
// firstRun. A failed opening shows a message, starts a search and still returns true; if no reader
// comes of it, the read in openCardDesk fails and reports it.
bool CardDeskFlow::openReaderOfFile() {
    const auto first = platform::readFirstLineLimited(m_env.services.folder.find(QString::fromLatin1(desk::kReaderKindFile)), 10);
    if (!first.ok()) return false;
    QString kind = first.value();
    if (kind.endsWith(u'\n')) kind.chop(1);
    // Nine characters are enough for the names compared or written here, "CHIPDRIVE" and
    // "VirDeskRF".
    kind.truncate(9);
    bool opened = true;
    try {
        m_env.setReaderKind(kind);
        if (kind != QLatin1String("CHIPDRIVE") && m_window.setSerialDeviceName) m_window.setSerialDeviceName(kind);
        if (m_window.readerStatus) m_window.readerStatus(kind);
        opened = m_search.openDeskReader().ok();
    } catch (...) {
        // An exception from a callback or the opening is handled like a reader that does not open.
        opened = false;
    }
    if (!opened) {
        m_env.services.dialogs.showMessage(text(kSetupFailed));
        m_search.searchDeskReader();
    }
    return true;
}

// Returns false when the user declines the question, which two editions skip. A template that
// cannot be saved does not stop the run: it leaves writing off.
bool CardDeskFlow::firstRun() {
    const QString edition = m_env.editionName();
    const bool tarn = isEdition(edition, shell::edition::kTarnTq55);
    if (!tarn && !isEdition(edition, shell::edition::kFluvexa)) {
        const QString vir = QStringLiteral("Vir");
        const QString question = text(42) + vir + text(43) + vir + text(44) + vir + text(45);
        const int answer = m_env.services.dialogs.messageBox(question, QStringLiteral("VirDesktop"),
                                                             platform::Dialogs::OkCancel, platform::Dialogs::Question);
        if (answer != platform::Dialogs::Ok) {
            // The caller returns at once on false, so the button it disabled is enabled here.
            if (m_window.enableDeskButton) m_window.enableDeskButton(true);
            return false;
        }
    }
    m_env.services.log.logEvent(shell::EventLog::General, text(46) + edition + QStringLiteral(" Desktop"));
    if (!tarn) {
        m_search.searchDeskReader();
    } else {
        // Storing the kind lets the next opening find its reader on file instead of coming back
        // here. A failed write is told, and the kind is still set for this session.
        shell::tellFileFailure(m_env.services, desk::writeReaderKind(m_env.services.folder, QStringLiteral("VirDeskRF")));
        m_env.setReaderKind(QStringLiteral("VirDeskRF"));
    }
    if (m_transfer.saveDeskTemplate()) {
        setWriteEnabled(true);
        box(48, 49);
    } else {
        setWriteEnabled(false);
        if (!tarn) box(51, 52);
    }
    return true;
}

// Makes a data card from two cards in turn: the one already in readImage gives the contents, and
// the one read next receives them.
void CardDeskFlow::encodeDataCard() {
    if (m_window.beep) m_window.beep();
    platform::Dialogs& dialogs = m_env.services.dialogs;
    const QString edition = m_env.editionName();
    const bool writerEdition = edition == shell::edition::kZubox || edition == shell::edition::kTarnTq55 ||
                               edition == shell::edition::kFluvexa;
    // In other editions, or with writing off, the first card must be accepted as the desk template
    // before going on. Otherwise the user is just told that it is not a data card.
    if (!writerEdition || !m_desk.writeEnabled) {
        if (!m_transfer.saveDeskTemplate()) {
            dialogs.showMessage(text(kTemplateCardNeeded));
            return;
        }
    } else {
        dialogs.showMessage(text(kNotADataCard));
    }
    if (dialogs.messageBox(text(551), QString(), platform::Dialogs::OkCancel, platform::Dialogs::Question) !=
        platform::Dialogs::Ok)
        return;
    // Taken before the next readCard, which puts the second card into readImage.
    const CardImage copy = m_desk.readImage;
    dialogs.showMessage(text(552));
    panel(kWaitForCard);
    if (!m_transfer.readCard()) {
        dialogs.showMessage(text(556));
        return;
    }
    // A programming card is refused as the target, so one still lying on the reader is not
    // overwritten.
    if (m_desk.readImage.kind() == static_cast<int>(CardKind::Programming)) {
        dialogs.showMessage(text(555));
        return;
    }
    m_desk.editImage = copy;
    // The copy differs from its source in this byte, which makes it a data card.
    m_desk.editImage[36] = static_cast<std::uint8_t>(CardKind::Data);
    dialogs.showMessage(text(m_transfer.writeCard() ? 553 : 554));
    clearPanel();
}

void CardDeskFlow::dispatchDownload() {
    CardImage& card = m_desk.readImage;
    // Tested before the route, so a card outside the template's code starts no download whatever
    // its number.
    if (!m_desk.underTemplateCode(card)) {
        m_env.services.dialogs.showMessage(text(kTemplateCardNeeded));
        return;
    }
    // Bytes 32 and 33 are hi and lo: 90 and 12 start the series900 download. A missing handler
    // ends the download silently.
    switch (dataCardRoute(card[32], card[33])) {
    case DataCardRoute::ControllerFormat:
        if (downloads.controllerFormat) downloads.controllerFormat();
        return;
    case DataCardRoute::Series900:
        if (downloads.series900) downloads.series900();
        return;
    case DataCardRoute::NotValid:
        break;
    }
    if (m_window.beep) m_window.beep();
    m_env.services.dialogs.showMessage(text(kNotAValidDataCard));
}

// Finds out whether the card or the reader is at fault, as far as the reader family allows, and
// starts a new search when the reader seems lost. `fromReadButton` tells which button started the
// read and, for a ChipDrive, whether to wait for its status.
void CardDeskFlow::reportDeskReadFailure(bool fromReadButton) {
    auto enableStart = [&] {
        if (fromReadButton) {
            if (m_window.enableReadButton) m_window.enableReadButton(true);
        } else if (m_window.enableDeskButton) {
            m_window.enableDeskButton(true);
        }
    };
    const QString kind = m_env.readerKind();
    switch (desk::readerFamily(kind)) {
    case desk::ReaderFamily::ChipDrive: {
        auto status = [this] {
            const QStringList lines = m_kit.cardInfo();
            return lines.isEmpty() ? QString() : lines.first();
        };
        // On opening, a waiting reader gets up to ten pauses of 100 before its status is judged;
        // after a press of the read button the status is taken at once.
        if (!fromReadButton)
            for (int i = 0; i < 10 && status() == QLatin1String("Status=wait"); ++i)
                platform::Wait(m_env.services.clock, 100);
        const QString s = status();
        if (s == QLatin1String("Status=wait")) {
            box(63, 64);
        } else if (s == QLatin1String("Status=invalid")) {
            box(65, 66);
        } else if (s == QLatin1String("Status=error")) {
            // The error must still be there after a pause before a search starts, so a passing one
            // costs no search.
            platform::Wait(m_env.services.clock, 1000);
            if (status() == QLatin1String("Status=error")) {
                box(67, 68);
                m_search.searchDeskReader();
            }
        }
        clearPanel();
        enableStart();
        return;
    }
    case desk::ReaderFamily::ContactlessUsb:
    case desk::ReaderFamily::RfLibrary: {
        bool answers = false;
        if (desk::readerFamily(kind) == desk::ReaderFamily::ContactlessUsb)
            answers = m_readers.rfLink.loadReaderKey();
        else
            answers = fromReadButton ? m_readers.rf.beep(1) : m_readers.rf.light(2);
        // A reader that carries out this small command is present, so the message is enough;
        // without an answer a search follows.
        if (answers) {
            box(59, 60);
        } else {
            box(61, 62);
            m_search.searchDeskReader();
        }
        clearPanel();
        if (m_window.enableDeskButton) m_window.enableDeskButton(true);
        return;
    }
    // Nothing is asked of a serial reader here, so each failed read starts a search.
    case desk::ReaderFamily::Serial:
        box(57, 58);
        m_search.searchDeskReader();
        clearPanel();
        enableStart();
        return;
    }
}

void CardDeskFlow::buttonLeggiCartaClick() {
    panel(kWaitForCard);
    m_desk.readImage.clearForRead();
    m_desk.editImage.clearForRead();
    // The customer code is put back after the clearing, from the values openCardDesk took from the
    // template.
    m_desk.editImage[32] = static_cast<std::uint8_t>(m_desk.templateCustomerHi);
    m_desk.editImage[33] = static_cast<std::uint8_t>(m_desk.templateCustomerLo);
    if (m_transfer.readCard() && m_window.fillCardEditor && m_window.fillCardEditor()) {
        clearPanel();
        if (m_window.enableReadButton) m_window.enableReadButton(true);
        if (m_window.beep) m_window.beep();
        // A card of no kind the editor has a page for (a blank one reads as kind 0) would leave the editor empty
        // without a word: the user is told what was read.
        if (!hasEditorPage(m_desk.readImage.kind()))
            m_env.services.dialogs.messageBox(
                QStringLiteral("TAG di tipo sconosciuto (%1): il TAG e' vuoto o non e' stato programmato.")
                    .arg(m_desk.readImage.kind()),
                text(kDeskErrorCaption), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
        return;
    }
    reportDeskReadFailure(true);
}

// With writing off, the press does not write: it tries to save the template from a card and
// returns. If that works, the next press writes.
void CardDeskFlow::buttonScriviCartaClick() {
    if (!m_desk.writeEnabled) {
        box(69, 70);
        if (m_transfer.saveDeskTemplate()) {
            setWriteEnabled(true);
            box(71, 72);
        } else {
            setWriteEnabled(false);
            box(51, 52);
        }
        return;
    }
    panel(kWaitForCard);
    const CardImage& e = m_desk.editImage;
    // The fields are read before the write because fillCardEditor refills the editor afterwards,
    // and the log needs what the user had entered.
    const QString vehicle = m_window.vehicleNumberText ? m_window.vehicleNumberText() : QString();
    const QString limit = m_window.limitWriteText ? m_window.limitWriteText() : QString();
    const QString limitRead = m_window.limitReadText ? m_window.limitReadText() : QString();
    // For a vehicle card, function bit 1 makes the limit count as changed even when both texts are
    // equal.
    const bool limitChanged =
        e.kind() == static_cast<int>(CardKind::Vehicle) && (limit != limitRead || bytes::bit(e.functionBits(), 1));
    if (m_transfer.writeCard() && m_window.fillCardEditor && m_window.fillCardEditor()) {
        clearPanel();
        if (m_window.enableWriteButton) m_window.enableWriteButton(true);
        if (m_window.beep) m_window.beep();
        // Recorded after a successful write, so a failed one leaves no trace: vehicle 12 with
        // limit 50 adds "12,50" to limita.txt.
        if (limitChanged) {
            m_env.services.log.appendLogLine(QStringLiteral("limita.txt"), vehicle + QLatin1Char(',') + limit);
            m_env.services.log.logEvent(kTagLimit, QStringLiteral("Aggiorna limitazione automezzo: ") + vehicle +
                                                       QStringLiteral(" litri:") + limit);
        }
        const int hi = m_desk.readImage[32];
        if (m_desk.editImage.kind() == static_cast<int>(CardKind::Programming) && hi >= 80 && hi <= 89)
            m_env.services.dialogs.showMessage(text(76) + m_env.editionName() + text(77));
    } else {
        box(78, 79);
        clearPanel();
        if (m_window.enableWriteButton) m_window.enableWriteButton(true);
    }
    // Reached after success and failure alike, but not after the template branch, which returns
    // earlier.
    if (m_window.focusReadButton) m_window.focusReadButton();
}

void CardDeskFlow::buttonScriviContinuaClick() {
    panel(kWaitForWrite);
    if (m_transfer.writeCard() && m_window.fillCardEditor && m_window.fillCardEditor()) {
        clearPanel();
        if (m_window.enableWriteButton) m_window.enableWriteButton(true);
        CardImage& e = m_desk.editImage;
        // Both numbers need a successor: with card 9999 and holder 20 neither moves on.
        const auto card = nextInSeries(e.cardNumber());
        const auto holder = nextInSeries(e.holderNumber());
        // Past 9999, counting on would start again at 1 and give the next card the numbers of the series' first
        // one: the series ends there, told, and the numbers stay those of the card just written.
        const bool seriesGoesOn = card && holder;
        if (seriesGoesOn) {
            // The number fields store what they show; the image takes the numbers here as well, so the next press
            // writes the next card whatever the fields do.
            e[34] = static_cast<std::uint8_t>(*card / 100);
            // The number is stored in base 100: after card 199 the bytes are 2 and 0.
            e[35] = static_cast<std::uint8_t>(*card % 100);
            e[CardImage::kHolderNumber] = static_cast<std::uint8_t>(*holder / 100);
            e[CardImage::kHolderNumber + 1] = static_cast<std::uint8_t>(*holder % 100);
            if (m_window.showSeriesNumbers) m_window.showSeriesNumbers(*card, *holder);
        }
        if (m_window.beep) m_window.beep();
        if (!seriesGoesOn)
            m_env.services.dialogs.showMessage(QStringLiteral(
                "Serie terminata: 9999 e' il numero piu' alto di carta e di automezzo o autista. "
                "La carta successiva non e' stata preparata."));
        return;
    }
    // A failed write leaves the numbers as they were, so the next press tries the same card again.
    box(78, 79);
    clearPanel();
    if (m_window.enableWriteButton) m_window.enableWriteButton(true);
}

void CardDeskFlow::bitBtnVirdeskEsciClick() {
    if (m_window.showEditor) m_window.showEditor(false);
}

void CardDeskFlow::speedButtonUidClick() {
    const QString shown = m_window.uidText ? m_window.uidText() : QString();
    bool hex = false;
    // The shown text is read in base 16. Text that is no hexadecimal number, or one beyond 32
    // bits, clears the flag.
    const std::uint32_t uid = shown.trimmed().toUInt(&hex, 16);
    // A UID of 0 is no card's: stored, it would free the number it was given.
    if (!hex || uid == 0) {
        m_env.services.dialogs.showMessage(QStringLiteral("Error!"));
        return;
    }
    const int current = m_uids.findOrAddUidNumber(uid);
    if (current < 0) return;  // UIDList.txt could not be written: told with its reason, no number given
    const auto typed = m_env.services.dialogs.inputQuery(QStringLiteral("AUTISTA NUMERO PER UID ") + shown, QString(),
                                                         QString::number(current));
    // A cancelled question keeps the current number, while text that is no number becomes 0 and is
    // refused by the range test.
    int number = current;
    if (typed) {
        bool ok = false;
        number = typed->trimmed().toInt(&ok);
        if (!ok) number = 0;
    }
    // 1 and 9998 are accepted, 0 and 9999 are not.
    if (number < 1 || number > 9998) {
        m_env.services.dialogs.showMessage(QStringLiteral(">0 <9999"));
        return;
    }
    m_uids.assign(uid, number);  // a failed save is told there
}

}  // namespace cards
