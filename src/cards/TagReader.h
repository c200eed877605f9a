#pragma once

#include "cards/CardImage.h"
#include "cards/RfDeskReader.h"
#include "cards/RfLinkDeskReader.h"

#include "shell/Services.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace cards {

// The line tag.txt gets for one tag read: the moment right-aligned in 15 characters (a longer text whole), then
// the customer code, the card number and the vehicle or driver number in four digits and the card kind in two,
// comma-separated, with CR LF.
QByteArray tagReadLine(const QString& when, const CardImage& image);

// The tag reader: tags brought to the desk reader are read over and over, each read beeping once and appending
// its line to tag.txt, until the program is asked to end or the process is told to terminate. Only the two
// contactless readers read tags here: "VirDeskCL" (a whole card) and "VirDeskRF" (the header blocks 2 and 4).
class TagReader {
public:
    static constexpr const char* kFileName = "tag.txt";
    static constexpr int kPauseMs = 100;

    struct Env {
        const shell::Services& services;
        RfDeskReader& rf;
        RfLinkDeskReader& rfLink;
        CardImage& image;  // the card as read
        std::function<QString()> readerKind;
    };
    enum class Pass { Read, NothingRead, FileFailed };

    explicit TagReader(Env env) : m_env(std::move(env)) {}

    // Whether a pass can read anything with the reader kind in force.
    bool canRead() const;
    // One pass: a tag read gives one beep and one line.
    Pass pass();
    // Passes about kPauseMs apart, the event loop turning between them, until an end request, SIGTERM or a tag.txt
    // that cannot be written (its message shown). `afterPass` is told the number of each pass done.
    void run(const std::function<void(int)>& afterPass = {});

private:
    bool readTag();

    Env m_env;
    QString m_fileFailure;  // the system's reason when tag.txt could not be written
};

}  // namespace cards
