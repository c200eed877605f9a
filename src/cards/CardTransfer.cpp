/*
 * Moves cards between the desk's images and whichever reader is configured, and keeps the desk
 * template file in step with them. A read fills the read image and then, for readers other than
 * serial, the edited one. A write goes through authorisation, stamping, the marker and check bytes
 * the reader needs, cloud registration for contactless cards, and then the driver. The template's
 * two customer-code bytes are shared state: saving a reference card or typing a code sets them,
 * and authorisation compares against them. Editor callbacks are optional and are tested before
 * use, apart from the mandatory services in the environment.
 */
#include "cards/CardTransfer.h"

#include "cards/CardBytes.h"
#include "cards/DeskFiles.h"
#include "platform/Http.h"

#include "shell/Edition.h"

#include <exception>

namespace cards {

namespace {

// These are message numbers for messages.text(). kError is the caption shared by the boxes that
// report a failed load or save.
constexpr int kError = 3;
constexpr int kLoadFailed = 81;
constexpr int kChangeCodeQuestion = 82;
constexpr int kChangeCodeCaption = 83;
constexpr int kNotAuthorisedText = 84;
constexpr int kNotAuthorisedCaption = 85;
constexpr int kSaveQuestion = 86;
constexpr int kSaveCaption = 87;
constexpr int kSaveFailed = 88;
constexpr int kRefusedText = 150;
constexpr int kRefusedCaption = 151;
constexpr int kTemplateLogged = 152;
constexpr int kCreateFailed = 153;
constexpr int kLoadButtonCaption = 1215;

// Runs a transfer with the panel shown; whatever ends it, the panel goes and an error is a failure.
template <class F>
bool guarded(const DeskEditor& editor, F&& f) {
    if (editor.transferRunning) editor.transferRunning(true);
    bool ok = false;
    // An exception ends here and is not logged, so the caller learns no more than that the
    // transfer failed.
    try {
        ok = f();
    } catch (...) {
        ok = false;
    }
    if (editor.transferRunning) editor.transferRunning(false);
    return ok;
}

QString upperHex(const std::uint8_t* data, int count) {
    // Two digits per byte with leading zeros kept: bytes 10 and 255 become "0AFF".
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), count).toHex().toUpper());
}

}  // namespace

CardTransfer::CardTransfer(CardDesk& desk, DeskReaders readers, DeskEditor editor, Env env)
    : m_desk(desk), m_readers(readers), m_editor(std::move(editor)), m_env(std::move(env)) {}

void CardTransfer::errorBox(int message, int caption) {
    m_env.services.dialogs.messageBox(m_env.messages.text(message), m_env.messages.text(caption),
                                      platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

bool CardTransfer::readCard() {
    return guarded(m_editor, [this] { return readByKind(); });
}

// Picks the driver by reader family. For the first three families a failed read returns before
// takeReadIntoEdit, so the edited card is not replaced by a partial read.
bool CardTransfer::readByKind() {
    const QString kind = m_env.readerKind();
    switch (desk::readerFamily(kind)) {
    case desk::ReaderFamily::RfLibrary:
        if (!m_readers.rf.readCard()) return false;
        m_desk.takeReadIntoEdit();
        if (m_editor.showUid) m_editor.showUid(bytes::hexUid(m_desk.readImage.data()));
        return true;
    case desk::ReaderFamily::ContactlessUsb:
        if (!m_readers.rfLink.readCard()) return false;
        m_desk.takeReadIntoEdit();
        return true;
    case desk::ReaderFamily::ChipDrive:
        if (!m_readers.memory.readCard()) return false;
        m_desk.takeReadIntoEdit();
        return true;
    case desk::ReaderFamily::Serial:
        // The serial branch does not call takeReadIntoEdit; the driver's result is passed on as it
        // is.
        return m_readers.serial.readCard();
    }
    return false;
}

// A writable customer-code field permits any code, and a missing callback counts as not writable.
// Otherwise, with a template of 12 and 34, a card with 12 and 99 passes, and so does 56 and 34,
// while 56 and 78 is refused.
bool CardTransfer::authorised() const {
    if (m_editor.customerCodeWritable && m_editor.customerCodeWritable()) return true;
    // A card sharing either customer-code byte with the template may be written.
    return m_desk.editImage[32] == m_desk.templateCustomerHi || m_desk.editImage[33] == m_desk.templateCustomerLo;
}

// Completes the edited image before a write. It must run before writeByKind, so that the header
// check computed there reflects the final bytes.
void CardTransfer::stamp() {
    CardImage& e = m_desk.editImage;
    const int kind = e.kind();
    const QString edition = m_env.editionName ? m_env.editionName() : QString();
    // Kinds 7 to 10 keep their holder number. For other kinds these two editions make it equal to
    // the card number in bytes 34 and 35.
    if ((kind < 7 || kind > 10) && (edition == shell::edition::kTarnTq55 || edition == shell::edition::kFluvexa)) {
        e[CardImage::kHolderNumber] = e[34];
        e[CardImage::kHolderNumber + 1] = e[35];
    }
    if (kind == static_cast<int>(CardKind::Programming)) {
        // The marker is set before the check is computed, so the check is taken from the area as
        // it will be written.
        e[CardImage::kProgramAreaMarker] = 'A';
        e[CardImage::kProgramAreaCheck] = e.programAreaCheck();
    }
}

bool CardTransfer::writeCard() {
    return guarded(m_editor, [this] {
        // Authorisation comes first, so a refused card leaves the edited image unstamped. The
        // second dialog names the button to click.
        if (!authorised()) {
            errorBox(kRefusedText, kRefusedCaption);
            m_env.services.dialogs.showMessage(QStringLiteral("Click: ") + m_env.messages.text(kLoadButtonCaption));
            return false;
        }
        stamp();
        return writeByKind();
    });
}

bool CardTransfer::writeByKind() {
    CardImage& e = m_desk.editImage;
    switch (desk::readerFamily(m_env.readerKind())) {
    case desk::ReaderFamily::RfLibrary:
    case desk::ReaderFamily::ContactlessUsb: {
        const bool zuPass = m_editor.zuPassTicked && m_editor.zuPassTicked();
        // 'B' with 'A' in place of the header check is the pair showCard recognises as ZuPass. An
        // ordinary card gets 'A' and a computed check, so the two lines must change together.
        e[CardImage::kMifareMarker] = zuPass ? 'B' : 'A';
        e[CardImage::kHeaderCheck] = zuPass ? 'A' : e.headerCheck();
        // The panel is taken down because registration may open a message box. It is raised again
        // below if the write goes ahead, and guarded() lowers it at the end in either case.
        if (m_editor.transferRunning) m_editor.transferRunning(false);
        const bool rf = desk::readerFamily(m_env.readerKind()) == desk::ReaderFamily::RfLibrary;
        // The RF reader writes whatever the cloud said; the contactless reader only a registered card.
        if (!registerCardInCloud() && !rf) return false;
        if (m_editor.transferRunning) m_editor.transferRunning(true);
        // Only a card written whole is the card as read: a failed write must not show as the card's content
        // (the RF driver already copies each block it wrote).
        if (!(rf ? m_readers.rf.writeCard() : m_readers.rfLink.writeCard())) return false;
        m_desk.readImage = m_desk.editImage;
        return true;
    }
    case desk::ReaderFamily::ChipDrive:
        // The identity marker is not set here; showCard has put it into the edited image for
        // readers that are not mifare.
        e[CardImage::kHeaderCheck] = e.headerCheck();
        if (!m_readers.memory.writeCard()) return false;
        m_desk.readImage = m_desk.editImage;
        return true;
    case desk::ReaderFamily::Serial:
        // No check is computed here and the read image is not replaced; the driver's result alone
        // is returned.
        return m_readers.serial.writeCard();
    }
    return false;
}

bool CardTransfer::registerCardInCloud() {
    // Without a visible QR button no request is made, and the card counts as registered so that
    // the write can proceed.
    if (!m_editor.qrButtonVisible || !m_editor.qrButtonVisible()) return true;
    const CardImage& e = m_desk.editImage;
    const int kind = e.kind();
    const int holder = e.holderNumber();
    // The holder number goes out as na for a driver card or nm for a vehicle card, with "0" in the
    // other. Other kinds send "0" in both.
    const QString na = kind == static_cast<int>(CardKind::Driver) ? QString::number(holder) : QStringLiteral("0");
    const QString nm = kind == static_cast<int>(CardKind::Vehicle) ? QString::number(holder) : QStringLiteral("0");
    // The abi value is bytes 32 to 64 of the edited image as 66 hex digits. The request therefore
    // has to follow stamp() and the marker and check bytes, or the server could be sent values
    // that differ from what is written.
    const QString url = m_env.cloudHost() + QStringLiteral("/cli/abilitazioni.php?cm=") +
                        QString::number(e.customerCode()) + QStringLiteral("&tt=") + QString::number(kind) +
                        QStringLiteral("&na=") + na + QStringLiteral("&nm=") + nm + QStringLiteral("&nt=") +
                        QString::number(e.cardNumber()) + QStringLiteral("&abi=") + upperHex(e.data() + 32, 33);
    const QString reply = m_env.httpGetSigned(url);
    // The match is on the beginning of the reply, so text after it is allowed. Another reply, an
    // empty one included, is shown as an error and counts as not registered.
    if (reply.startsWith(QLatin1String("*VR*1")) || reply.startsWith(QLatin1String("R01:"))) return true;
    m_env.services.dialogs.showMessage(platform::withFailureReason(
        QStringLiteral("ERROR:") + reply, m_env.requestFailure ? m_env.requestFailure() : QString()));
    return false;
}

// Makes the card on the reader the desk template. The editor is refilled before idAndCheckTicked
// is asked, because the answer comes from the editor and not from the image.
bool CardTransfer::saveDeskTemplate() {
    readCard();
    if (m_editor.fillCardEditor) m_editor.fillCardEditor();
    const int kind = m_desk.readImage.kind();
    const bool reference = kind == static_cast<int>(CardKind::Programming) || kind == static_cast<int>(CardKind::Data);
    // Other card kinds, or a card whose identity or check is not ticked, end here before the
    // template file is touched.
    if (!reference || !m_editor.idAndCheckTicked || !m_editor.idAndCheckTicked()) return false;
    // Written as a new file renamed over the old one: a failed save keeps the template there was.
    const auto saved = desk::saveTemplate(m_env.services.folder, m_desk.readImage);
    if (!saved.ok()) {
        m_env.services.log.logEvent(shell::EventLog::Errors, QStringLiteral("virdesk.def: ") + saved.error().detail);
        errorBox(kCreateFailed, kError);
        return false;
    }
    // The remembered code changes after the file is saved, so a failed save leaves memory and file
    // agreeing on the old template.
    m_desk.templateCustomerHi = m_desk.readImage[32];
    m_desk.templateCustomerLo = m_desk.readImage[33];
    m_env.services.log.logEvent(shell::EventLog::SerialPort, m_env.messages.text(kTemplateLogged) +
                                                                 QString::number(m_desk.readImage.customerCode()));
    return true;
}

bool CardTransfer::loadDeskTemplate() {
    const auto stored = desk::loadTemplate(m_env.services.folder);
    if (!stored) return false;
    CardImage& e = m_desk.editImage;
    // The record is copied into the edited image at kRecord, leaving the read image alone. When no
    // template could be loaded, the function has already returned and the edited card is
    // unchanged.
    std::copy(stored->begin(), stored->end(), e.bytes.begin() + CardImage::kRecord);
    const int hi = e[32];
    if (hi < 50 || hi >= 90) {
        // Outside the customer codes 5000 to 8999 a template is a vehicle card.
        e[36] = static_cast<std::uint8_t>(CardKind::Vehicle);
        // The kind byte has just changed, so the header check has to be computed again. A template
        // with 65 in byte 32 skips this and keeps its stored kind and check.
        e[CardImage::kHeaderCheck] = e.headerCheck();
    }
    if (m_editor.fillCardEditor) m_editor.fillCardEditor();
    m_env.services.beeper.beep();
    return true;
}

void CardTransfer::loadTemplateClick() {
    if (!loadDeskTemplate()) errorBox(kLoadFailed, kError);
}

// Stores the edited card as template. The result is not returned: success is a beep, failure a log
// entry and a box. The remembered customer code is left to the caller.
void CardTransfer::writeTemplateFromEdit() {
    const auto saved = desk::saveTemplate(m_env.services.folder, m_desk.editImage);
    if (!saved.ok()) {
        m_env.services.log.logEvent(shell::EventLog::Errors, QStringLiteral("virdesk.def: ") + saved.error().detail);
        errorBox(kSaveFailed, kError);
        return;
    }
    m_env.services.beeper.beep();
}

void CardTransfer::saveTemplateClick() {
    platform::Dialogs& dialogs = m_env.services.dialogs;
    const bool writable = m_editor.customerCodeWritable && m_editor.customerCodeWritable();
    // Both bytes must differ from the template for this path. Against 12 and 34, a card with 56
    // and 78 needs a reference card on the reader, while 12 and 78 goes on to the ordinary save
    // question.
    if (writable && m_desk.editImage[32] != m_desk.templateCustomerHi &&
        m_desk.editImage[33] != m_desk.templateCustomerLo) {
        // The card on the reader becomes the template; Cancel only says that it had to be so.
        if (saveDeskTemplate()) {
            const int answer = dialogs.messageBox(m_env.messages.text(kChangeCodeQuestion),
                                                  m_env.messages.text(kChangeCodeCaption), platform::Dialogs::OkCancel,
                                                  platform::Dialogs::Question);
            // By now the template has already been replaced by the card from the reader. Ok merely
            // ends the click, and Cancel goes on to the notice without bringing the old template
            // back; the edited card is saved in neither case.
            if (answer == platform::Dialogs::Ok) return;
        }
        errorBox(kNotAuthorisedText, kNotAuthorisedCaption);
        return;
    }
    const int answer = dialogs.messageBox(m_env.messages.text(kSaveQuestion), m_env.messages.text(kSaveCaption),
                                          platform::Dialogs::OkCancel, platform::Dialogs::Question);
    if (answer != platform::Dialogs::Ok) return;
    if (m_editor.fillCardEditor) m_editor.fillCardEditor();
    writeTemplateFromEdit();
}

// Turns a typed customer code into a programming card in the edited image and saves it as the
// template. The card on the reader is not written; the user does that next.
void CardTransfer::setUpCustomerCode() {
    const auto typed = m_env.services.dialogs.inputQuery(QStringLiteral("SetUp Customer Code"),
                                                         QStringLiteral("Customer Code:"), QString());
    bool number = false;
    // A cancelled dialog leaves number false, and so does text that is not a number, which skips
    // the whole block.
    const int code = typed ? typed->trimmed().toInt(&number) : 0;
    // A code its two bytes cannot hold is none, as the field refuses it: never the other code its bytes would make.
    if (number && code > 0 && code <= CardImage::kMostCustomerCode) {
        CardImage& e = m_desk.editImage;
        if (m_editor.setCustomerCodeText) m_editor.setCustomerCodeText(QString::number(code));
        // The code is split into hundreds and remainder: 6512 becomes 65 and 12, and 5 becomes 0
        // and 5.
        e[32] = static_cast<std::uint8_t>(code / 100);
        e[33] = static_cast<std::uint8_t>(code % 100);
        // The edited card becomes programming card number 1 of that customer.
        e[36] = static_cast<std::uint8_t>(CardKind::Programming);
        e[34] = 0;
        e[35] = 1;
        e[CardImage::kHolderNumber] = 0;
        e[CardImage::kHolderNumber + 1] = 1;
        e[CardImage::kCardState] = 0;
        // Remembering the new code makes authorised() accept this card, even when saving the file
        // below fails.
        m_desk.templateCustomerHi = e[32];
        m_desk.templateCustomerLo = e[33];
        if (m_editor.fillCardEditor) m_editor.fillCardEditor();
        writeTemplateFromEdit();
    }
    // The focus moves whether or not a code was accepted.
    if (m_editor.focusWriteButton) m_editor.focusWriteButton();
}

}  // namespace cards
