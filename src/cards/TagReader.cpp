/*
 * Polls the desk reader for tags and appends a line to a text file for each one read. run repeats
 * pass, which has readTag fetch the tag, then beeps, takes the time and writes the line from the
 * shared card image. The reader kind is asked for again at each pass, so a changed setting counts
 * from the next one. A pass that reads nothing simply leads to the next, while a file that can't
 * be written ends the loop.
 */
#include "cards/TagReader.h"

#include "cards/DeskFiles.h"

#include "platform/AppendFile.h"
#include "platform/Clock.h"
#include "platform/System.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>

namespace cards {
namespace {

// The width is a minimum: 7 in width 4 gives "0007", but 12345 stays whole and makes the line
// longer.
QByteArray digits(int value, int width) { return QByteArray::number(value).rightJustified(width, '0'); }

bool isRfLink(const QString& kind) { return desk::readerFamily(kind) == desk::ReaderFamily::ContactlessUsb; }
bool isRf(const QString& kind) { return desk::readerFamily(kind) == desk::ReaderFamily::RfLibrary; }

}  // namespace

QByteArray tagReadLine(const QString& when, const CardImage& image) {
    return platform::text::toDisk(when.rightJustified(15)) + ',' + digits(image.customerCode(), 4) + ',' +
           digits(image.cardNumber(), 4) + ',' + digits(image.holderNumber(), 4) + ',' + digits(image.kind(), 2) +
           "\r\n";
}

bool TagReader::canRead() const {
    const QString kind = m_env.readerKind();
    // The RF library's calls are only made once it is loaded.
    return isRfLink(kind) || (isRf(kind) && m_env.rf.isLoaded());
}

bool TagReader::readTag() {
    const QString kind = m_env.readerKind();
    // readCard takes no destination and fills the read image of its own desk, so m_env.image must
    // be that image for the line to show this tag.
    if (isRfLink(kind)) return m_env.rfLink.readCard();
    if (!isRf(kind) || !m_env.rf.isLoaded()) return false;
    // The card must be selected before its blocks are read, and the first failure ends the chain.
    // Block 3 is a sector trailer, so blocks 2 and 4 land side by side in the image.
    return m_env.rf.selectCard() && m_env.rf.readBlock(2, m_env.image.data() + CardImage::kRecord) &&
           m_env.rf.readBlock(4, m_env.image.data() + CardImage::kRecord + 16);
}

TagReader::Pass TagReader::pass() {
    if (!readTag()) return Pass::NothingRead;
    m_env.rf.beep(1);
    const QDateTime now = m_env.services.clock.now();
    const QLocale locale = QLocale::system();
    const QString when = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(now.time(), QLocale::LongFormat);
    QFile file(m_env.services.folder.find(QString::fromLatin1(kFileName)));
    const QByteArray line = tagReadLine(when, m_env.image);
    // The flush brings a write error out here, where it can still be reported, and not when the
    // file closes.
    if (!platform::openForAppend(file).ok() || file.write(line) != line.size() || !file.flush()) {
        m_fileFailure = QString::fromLatin1(kFileName) + QStringLiteral(": ") + file.errorString();
        m_env.services.log.logEvent(shell::EventLog::Errors, m_fileFailure);
        return Pass::FileFailed;
    }
    return Pass::Read;
}

void TagReader::run(const std::function<void(int)>& afterPass) {
    const platform::TerminationSignal terminate;
    for (int n = 1; !m_env.services.end.requested() && !terminate.received(); ++n) {
        if (pass() == Pass::FileFailed) {
            m_env.services.dialogs.showMessage(QStringLiteral("Impossibile scrivere il file ") + m_fileFailure);
            return;
        }
        // n counts passes, not tags: it also goes up when nothing was read.
        if (afterPass) afterPass(n);
        // Tested again here so that an end asked for during the pass or in afterPass doesn't wait
        // out the pause.
        if (m_env.services.end.requested() || terminate.received()) break;
        platform::Wait(m_env.services.clock, kPauseMs);
    }
    // Told to terminate: the program ends in order once back in its loop.
    if (terminate.received()) m_env.services.end.request();
}

}  // namespace cards
