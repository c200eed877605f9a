#pragma once

#include "cards/CardImage.h"
#include "cards/MemoryCardReader.h"
#include "cards/RfDeskReader.h"
#include "cards/RfLinkDeskReader.h"
#include "cards/SerialDeskReader.h"

#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <functional>

namespace cards {

// What reading and writing a card needs of the card editor on the main window. The window implements it;
// nothing here knows its widgets.
struct DeskEditor {
    // "Attendere prego..." shown and the desk's buttons disabled while a transfer runs (its waits run events).
    std::function<void(bool running)> transferRunning;
    std::function<void(const QString& uid)> showUid;          // LabelUID
    std::function<bool()> customerCodeWritable;               // MaskEditCodiceMacchinaWrite not read-only
    std::function<bool()> zuPassTicked;                       // CheckBoxZuPass
    std::function<bool()> idAndCheckTicked;                   // CheckBoxIdValido and CheckBoxCK
    std::function<bool()> qrButtonVisible;                    // ButtonQRcode: the cloud registers the cards
    std::function<void()> fillCardEditor;                     // every control from the two images
    std::function<void(const QString&)> setCustomerCodeText;  // MaskEditCodiceMacchinaWrite
    std::function<void()> focusWriteButton;                   // ButtonScriviCarta
};

// The desk's four readers.
struct DeskReaders {
    RfDeskReader& rf;
    RfLinkDeskReader& rfLink;
    MemoryCardReader& memory;
    SerialDeskReader& serial;
};

// Every read and write of a card, by the desk reader kind, and the desk template (virdesk.def) operations.
class CardTransfer {
public:
    struct Env {
        const shell::Services& services;
        const messages::MessageTable& messages;
        std::function<QString()> editionName;
        std::function<QString()> readerKind;                   // DeskReaderKind
        std::function<QString(const QString& url)> httpGetSigned;  // the online client's signed request
        std::function<QString()> cloudHost;
        std::function<QString()> requestFailure;  // why the last signed request brought nothing ("" when it did)
    };

    CardTransfer(CardDesk& desk, DeskReaders readers, DeskEditor editor, Env env);

    // The whole card into the read image and then the edit image.
    bool readCard();
    // The edit image onto the card, when the template allows this card, with its marker and check bytes.
    bool writeCard();
    // True when no registration is needed or the cloud accepted the card.
    bool registerCardInCloud();
    // The card on the reader becomes the template when it is a programming or data card with its identity and
    // check ticked.
    bool saveDeskTemplate();
    // The template into the edit image.
    bool loadDeskTemplate();

    // "Carica Parametri", "Salva Parametri" and the click on the write-side customer code.
    void loadTemplateClick();
    void saveTemplateClick();
    void setUpCustomerCode();

    const DeskEditor& editor() const { return m_editor; }

private:
    bool readByKind();
    bool writeByKind();
    bool authorised() const;
    void stamp();
    // virdesk.def from the edit image, with a beep; message 88 when it cannot be written.
    void writeTemplateFromEdit();
    void errorBox(int message, int caption);

    CardDesk& m_desk;
    DeskReaders m_readers;
    DeskEditor m_editor;
    Env m_env;
};

}  // namespace cards
