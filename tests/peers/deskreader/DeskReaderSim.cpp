/*
 * Simulates a desktop card reader with one card image in memory. The line object passes each host
 * request to answer(), which picks a forced failure, a preset reply or the result of execute(),
 * frames it and may then damage the frame on demand. execute() sorts commands by code into whole
 * card operations, single card steps, SAM, vicinity and device commands. Settings, logs and card
 * share one mutex, taken by the public methods and by answer(), so the private command handlers
 * run with it already held. Block access needs a loaded key, and the single steps also need a
 * successful 0x40 first.
 */
#include "DeskReaderSim.h"

namespace peers {

namespace {

// 64 blocks of 16 bytes make a 1024-byte image, in 16 sectors of four blocks.
constexpr int kBlocks = 64;

// The last block of each sector holds its keys: blocks 3, 7, 11 and so on up to 63.
bool isTrailer(int block) { return block % 4 == 3; }
int sectorOf(int block) { return block / 4; }

// Reads four bytes, the last being the most significant: 01 02 00 00 gives 0x0201 = 513. The
// caller must make sure that at + 3 lies inside the array. Shifting happens unsigned, so negative
// values come through intact.
qint32 littleEndian(const QByteArray& b, int at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(b.at(at + i));
    return qint32(v);
}

QByteArray toLittleEndian(qint32 value) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((quint32(value) >> (8 * i)) & 0xFF);
    return b;
}

// The MIFARE Classic value block: the value, its complement, the value again, then the address byte, its
// complement, the address, its complement.
QByteArray valueBlock(qint32 value, quint8 address) {
    // Value 100 at address 5 gives 64 00 00 00, 9B FF FF FF, 64 00 00 00, 05 FA 05 FA.
    QByteArray b = toLittleEndian(value);
    for (int i = 0; i < 4; ++i) b.append(char(~quint8(b[i])));
    b.append(toLittleEndian(value));
    b.append(char(address)).append(char(~address)).append(char(address)).append(char(~address));
    return b;
}

// Accepts a block only if all copies and complements agree, so arithmetic never runs on plain
// data. A zeroed block fails too, since the complement of 00 is FF; it must first be written as a
// value block.
std::optional<qint32> valueOf(const QByteArray& b) {
    if (b.size() != 16) return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (b[i] != b[i + 8] || quint8(b[i]) != quint8(~quint8(b[i + 4]))) return std::nullopt;
    if (b[12] != b[14] || quint8(b[13]) != quint8(~quint8(b[12])) || b[15] != b[13]) return std::nullopt;
    return littleEndian(b, 0);
}

// Replaces the SEQ in a copy of the frame and recomputes the check byte before the last byte. The
// frame stays well formed, so only a comparison of the SEQ can tell it from the expected reply.
QByteArray spoilSeq(QByteArray frame, quint8 seq) {
    frame[1] = char(seq);
    frame[frame.size() - 2] = char(ReaderLine::xorOf(frame, 1, int(frame.size()) - 3));
    return frame;
}

}  // namespace

// Builds an empty card whose sectors all open with a key of six FF bytes, as authenticate()
// compares the start of the trailer. The UID must bring at least four bytes: 4 of UID, 1 check
// byte and 11 fixed bytes fill the 16 of block 0.
DeskReaderSim::Card DeskReaderSim::Card::blank(const QByteArray& uid) {
    Card c;
    c.uid = uid.left(4);
    c.blocks = QByteArray(kBlocks * 16, '\0');
    QByteArray block0 = c.uid;
    block0.append(char(ReaderLine::xorOf(c.uid, 0, 3)));
    block0.append(QByteArray::fromHex("0804006263646566676869"));
    c.blocks.replace(0, 16, block0);
    const QByteArray trailer = QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
    for (int b = 3; b < kBlocks; b += 4) c.blocks.replace(b * 16, 16, trailer);
    return c;
}

// Accepts exactly 1024 bytes. The UID is taken from the start of block 0, so the separate field
// and the image agree.
std::optional<DeskReaderSim::Card> DeskReaderSim::Card::fromImage(const QByteArray& image) {
    if (image.size() != kBlocks * 16) return std::nullopt;
    Card c;
    c.blocks = image;
    c.uid = image.left(4);
    return c;
}

DeskReaderSim::DeskReaderSim() : DeskReaderSim(Card::blank(QByteArray::fromHex("DEADBEEF"))) {}

// The lambda keeps a pointer to this object, so the object must stay at its address for as long as
// m_line can call it.
DeskReaderSim::DeskReaderSim(const Card& card, const QString& usbSocketPath)
    : m_card(card), m_line([this](const ReaderLine::Request& r) { return answer(r); }, usbSocketPath) {}

// Passing nullopt leaves the reader without a card. The open sector belonged to the old card and
// is closed, while the loaded key stays because it belongs to the reader.
void DeskReaderSim::setCard(std::optional<Card> card) {
    QMutexLocker lock(&m_mutex);
    m_card = std::move(card);
    m_authSector = -1;
}

std::optional<DeskReaderSim::Card> DeskReaderSim::card() const {
    QMutexLocker lock(&m_mutex);
    return m_card;
}

// Takes effect once, on a 0x91 write whose range includes the block. That write still succeeds,
// and the next card command finds no card.
void DeskReaderSim::takeCardAwayAfterWriting(int block) {
    QMutexLocker lock(&m_mutex);
    m_leaveAfterBlock = block;
}

// With requests = 2, the next two requests that get a fresh reply meet the old card and the third
// meets the second one. Silenced, damaged and resync requests do not count. Zero or less swaps at
// once.
void DeskReaderSim::swapCardAfter(int requests, const Card& second) {
    QMutexLocker lock(&m_mutex);
    m_next = second;
    m_swapAfter = requests;
    if (requests <= 0) {
        m_card = second;
        m_swapAfter = -1;
    }
}

void DeskReaderSim::setPersonality(Personality p) {
    QMutexLocker lock(&m_mutex);
    m_personality = p;
}

// Each UID needs eight bytes, because vicinity() reads that many, least significant first.
void DeskReaderSim::setVicinityCards(const QList<QByteArray>& uids) {
    QMutexLocker lock(&m_mutex);
    m_vicinityCards = uids;
}

void DeskReaderSim::setSamAnswerToReset(const QByteArray& atr) {
    QMutexLocker lock(&m_mutex);
    m_atr = atr;
}

void DeskReaderSim::setVersionText(const QByteArray& text) {
    QMutexLocker lock(&m_mutex);
    m_version = text;
}

// Padding or cutting to eight bytes keeps the 0x09 reply at ten bytes, eight of serial and two of
// number.
void DeskReaderSim::setSerialNumber(const QByteArray& eightBytes, quint16 number) {
    QMutexLocker lock(&m_mutex);
    m_serial = eightBytes.left(8).leftJustified(8, '\0');
    m_serialNumber = number;
}

QByteArray DeskReaderSim::loadedKey() const {
    QMutexLocker lock(&m_mutex);
    return m_key;
}

QByteArray DeskReaderSim::userInfo() const {
    QMutexLocker lock(&m_mutex);
    return m_userInfo;
}

// A failed command is not executed, so the card and the reader keep their state. Failures take
// precedence over replies from setReply().
void DeskReaderSim::failNext(int times, quint8 status) {
    QMutexLocker lock(&m_mutex);
    m_fail = times;
    m_failStatus = status;
}

// A silenced request is logged but neither executed nor remembered, so a resync after it still
// gets the reply to an earlier command.
void DeskReaderSim::silentNext(int times) {
    QMutexLocker lock(&m_mutex);
    m_silent = times;
}

void DeskReaderSim::wrongSeqNext(int times) {
    QMutexLocker lock(&m_mutex);
    m_wrongSeq = times;
}

void DeskReaderSim::wrongAddrNext(int times) {
    QMutexLocker lock(&m_mutex);
    m_wrongAddr = times;
}

void DeskReaderSim::badBccNext(int times) {
    QMutexLocker lock(&m_mutex);
    m_badBcc = times;
}

void DeskReaderSim::lateTailNext(int times, int ms) {
    QMutexLocker lock(&m_mutex);
    m_lateTail = times;
    m_lateMs = ms;
}

// The preset reply stands in for execution each time the command comes, until clearReply() or
// clearLog() removes it.
void DeskReaderSim::setReply(quint8 cmd, quint8 status, const QByteArray& data) {
    QMutexLocker lock(&m_mutex);
    m_replies.insert(cmd, Reply{status, data});
}

void DeskReaderSim::clearReply(quint8 cmd) {
    QMutexLocker lock(&m_mutex);
    m_replies.remove(cmd);
}

// Besides the logs this disarms pending faults, swaps and preset replies. The card, the loaded key
// and the last reply remain.
void DeskReaderSim::clearLog() {
    {
        QMutexLocker lock(&m_mutex);
        m_commands.clear();
        m_signals.clear();
        m_fail = m_silent = m_wrongSeq = m_wrongAddr = m_badBcc = m_lateTail = 0;
        m_swapAfter = -1;
        m_leaveAfterBlock = -1;
        m_replies.clear();
    }
    // Called after the inner block has released m_mutex, so the mutex is not held while calling
    // into the line, whose handler takes it as well.
    m_line.clearRecords();
}

QList<quint8> DeskReaderSim::commands() const {
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

QList<DeskReaderSim::Signal> DeskReaderSim::signalLog() const {
    QMutexLocker lock(&m_mutex);
    return m_signals;
}

// Counts 0x24 and 0x25 together, each comparison adding 0 or 1. Only executed commands reach
// m_signals, so forced failures and preset replies are not counted.
int DeskReaderSim::ledCount() const {
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Signal& s : m_signals) n += s.cmd == 0x25 || s.cmd == 0x24;
    return n;
}

int DeskReaderSim::buzzerCount() const {
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Signal& s : m_signals) n += s.cmd == 0x26;
    return n;
}

// The observer runs inside answer() with m_mutex held, so it should be quick and stay out of the
// methods that take that mutex.
void DeskReaderSim::setObserver(std::function<void(const QString&)> observer) {
    QMutexLocker lock(&m_mutex);
    m_observer = std::move(observer);
}

// Called after a command has changed the card's blocks, not after setCard() or a swap. It also
// runs with m_mutex held.
void DeskReaderSim::setCardObserver(std::function<void(const Card&)> observer) {
    QMutexLocker lock(&m_mutex);
    m_cardObserver = std::move(observer);
}

// Returning with empty bytes means no reply is sent. The faults at the end also apply to a reply
// that is sent again.
ReaderLine::Answer DeskReaderSim::answer(const ReaderLine::Request& r) {
    QMutexLocker lock(&m_mutex);
    ReaderLine::Answer a;
    QByteArray frame;
    if (r.resync) {
        // The host missed our reply: send it again under the SEQ it waits for.
        if (m_lastReply.isEmpty()) return a;
        // The stored reply is sent without executing the command again; otherwise a repeated
        // decrement would be taken off twice.
        frame = spoilSeq(m_lastReply, r.seq());
    } else {
        if (!r.bccOk) return a;  // a damaged frame is dropped; the host's wait runs out
        const quint8 cmd = r.cmd();
        m_commands.append(cmd);
        if (m_silent > 0) {
            --m_silent;
            return a;
        }
        Reply reply;
        if (m_fail > 0) {
            --m_fail;
            reply.status = m_failStatus;
        } else if (m_replies.contains(cmd)) {
            reply = m_replies.value(cmd);
        } else {
            reply = execute(cmd, r.data());
        }
        // Counted after the reply is made, so the request that brings the count to zero is still
        // answered with the old card. Closing the sector forces a new 0x40 on the second card.
        if (m_swapAfter > 0 && --m_swapAfter == 0) {
            m_card = m_next;
            m_authSector = -1;
            m_swapAfter = -1;
        }
        frame = ReaderLine::replyFrame(r.seq(), r.addr(), reply.status, reply.data);
        // Stored before any damage is done, so a later resync starts from the intact frame. The
        // observer sees the intact frame too.
        m_lastReply = frame;
        if (m_observer)
            m_observer(QStringLiteral("%1 -> %2").arg(QString::fromLatin1(r.frame.toHex(' ')),
                                                      QString::fromLatin1(frame.toHex(' '))));
    }
    if (m_wrongSeq > 0) {
        --m_wrongSeq;
        frame = spoilSeq(frame, quint8(quint8(frame[1]) + 0x10));
    }
    // The check byte is recomputed, so the host can notice this fault only by comparing the
    // address.
    if (m_wrongAddr > 0) {
        --m_wrongAddr;
        frame[2] = char(quint8(frame[2]) + 1);
        frame[frame.size() - 2] = char(ReaderLine::xorOf(frame, 1, int(frame.size()) - 3));
    }
    // Must come after the SEQ and address faults, since both recompute the check byte and would
    // undo this flipped bit.
    if (m_badBcc > 0) {
        --m_badBcc;
        frame[frame.size() - 2] = char(quint8(frame[frame.size() - 2]) ^ 0x01);
    }
    // Five bytes go out first and the rest follows after the delay, which tests whether the host
    // waits for a whole frame.
    if (m_lateTail > 0) {
        --m_lateTail;
        a.headBytes = 5;
        a.tailDelayMs = m_lateMs;
    }
    a.bytes = frame;
    return a;
}

DeskReaderSim::Reply DeskReaderSim::execute(quint8 cmd, const QByteArray& data) {
    // Handled ahead of the 0x40-0x47 range below, because stepByStep() has no case for 0x45 and
    // would refuse it.
    if (cmd == 0x45) {
        if (data.size() != 6) return {kUnknownCommand, {}};
        m_key = data;
        return {};
    }
    if ((cmd >= 0x90 && cmd <= 0x94) || cmd == 0x98) return highLevel(cmd, data);
    if (cmd >= 0x40 && cmd <= 0x47) return stepByStep(cmd, data);
    // 0x70 has two meanings: with the Sam personality it returns the answer to reset, otherwise it
    // falls through to the vicinity inventory. 0x72 without that personality ends in device() as
    // unknown.
    if ((cmd == 0x70 || cmd == 0x72) && m_personality == Personality::Sam) return sam(cmd, data);
    if (cmd == 0x70 || cmd == 0x7E) return vicinity(cmd, data);
    return device(cmd, data);
}

// Compares the loaded key with the first six bytes of the sector's trailer. For block 5 the sector
// is 1, the trailer is block 7 and the key starts at byte 112. It opens no sector; 0x40 does that.
bool DeskReaderSim::authenticate(int block) const {
    if (!m_card || m_key.size() != 6) return false;
    const int trailer = sectorOf(block) * 4 + 3;
    return m_card->blocks.mid(trailer * 16, 6) == m_key;
}

void DeskReaderSim::cardChanged() {
    if (m_cardObserver && m_card) m_cardObserver(*m_card);
}

// These commands check the loaded key on each call and ignore the sector opened by 0x40. The seven
// bytes required are mode, count, block and a four-byte UID.
DeskReaderSim::Reply DeskReaderSim::highLevel(quint8 cmd, const QByteArray& d) {
    if (d.size() < 7) return {kUnknownCommand, {}};
    if (!m_card) return {kNoCard, {}};
    Card& card = *m_card;
    const int count = quint8(d[1]);
    const int block = quint8(d[2]);
    switch (cmd) {
    case 0x90: {  // read: mode, count, block, uid
        if (count < 1 || block + count > kBlocks) return {kBadBlock, {}};
        QByteArray out = card.uid;
        for (int b = block; b < block + count; ++b) {
            // Checked per block because a read may cross into a sector with another key. One
            // refusal discards the blocks already collected.
            if (!authenticate(b)) return {kAuthFailed, {}};
            QByteArray bytes = card.block(b);
            if (isTrailer(b)) bytes.replace(0, 6, QByteArray(6, '\0'));  // key A never reads back
            out.append(bytes);
        }
        return {0, out};
    }
    case 0x91: {  // write: mode, count, block, uid, data
        const QByteArray payload = d.mid(7);
        // Block 0 is refused since it holds the UID. Block 62 with count 2 just fits, count 3 does
        // not.
        if (count < 1 || block < 1 || block + count > kBlocks || payload.size() != count * 16) return {kBadBlock, {}};
        // Every block is checked before the first byte changes, so a write happens as a whole or
        // not at all.
        for (int b = block; b < block + count; ++b)
            if (!authenticate(b)) return {kAuthFailed, {}};
        card.blocks.replace(block * 16, count * 16, payload);
        cardChanged();
        // Copied first, because card refers into m_card and is gone after the reset below.
        const QByteArray uid = card.uid;
        if (m_leaveAfterBlock >= block && m_leaveAfterBlock < block + count) {
            m_leaveAfterBlock = -1;
            m_card.reset();
        }
        return {0, uid};
    }
    case 0x92: {  // initialise a value block: mode, 0, block, uid, value
        // Eleven bytes are the seven of the header plus a four-byte value. A trailer is refused
        // because a value block would overwrite its keys.
        if (d.size() < 11 || block < 1 || block >= kBlocks || isTrailer(block)) return {kBadBlock, {}};
        if (!authenticate(block)) return {kAuthFailed, {}};
        card.blocks.replace(block * 16, 16, valueBlock(littleEndian(d, 7), quint8(block)));
        cardChanged();
        return {0, card.uid};
    }
    case 0x93:
    case 0x94: {  // decrement, increment: mode, 0, block, uid, amount
        if (d.size() < 11 || block >= kBlocks) return {kBadBlock, {}};
        if (!authenticate(block)) return {kAuthFailed, {}};
        const QByteArray old = card.block(block);
        const auto value = valueOf(old);
        if (!value) return {kBadBlock, {}};
        const qint32 amount = littleEndian(d, 7);
        // Unsigned arithmetic wraps on overflow, where signed arithmetic would be undefined. 100
        // less 30 gives 70, and 0 less 1 gives -1.
        const qint32 now = cmd == 0x93 ? qint32(quint32(*value) - quint32(amount)) : qint32(quint32(*value) + quint32(amount));
        // The address byte of the old block is kept, whatever block it names.
        card.blocks.replace(block * 16, 16, valueBlock(now, quint8(old[12])));
        cardChanged();
        return {0, card.uid + toLittleEndian(now)};
    }
    default:  // 0x98, a card in the field: its answer to request and its UID
        return {0, QByteArray::fromHex("0400") + card.uid};
    }
}

// The first switch handles keys and authentication. The remaining commands work on card blocks and
// need the sector that 0x40 opened.
DeskReaderSim::Reply DeskReaderSim::stepByStep(quint8 cmd, const QByteArray& d) {
    switch (cmd) {
    case 0x47:  // store a key in the reader's memory: mode, sector, key
        if (d.size() != 8) return {kUnknownCommand, {}};
        // Mode and sector form one map key: mode 1, sector 2 gives 258. 0x46 must use the same
        // formula to find the entry.
        m_storedKeys.insert(quint8(d[0]) * 256 + quint8(d[1]), d.mid(2, 6));
        return {};
    case 0x46: {  // load a key from the reader's memory: mode, sector
        if (d.size() != 2) return {kUnknownCommand, {}};
        const int at = quint8(d[0]) * 256 + quint8(d[1]);
        if (!m_storedKeys.contains(at)) return {kAuthFailed, {}};
        m_key = m_storedKeys.value(at);
        return {};
    }
    case 0x40: {  // authenticate: mode, uid, sector
        if (d.size() != 6) return {kUnknownCommand, {}};
        // Closed before any check, so a failed attempt leaves no sector open from an earlier one.
        m_authSector = -1;
        if (!m_card) return {kNoCard, {}};
        const int sector = quint8(d[5]);
        if (d.mid(1, 4) != m_card->uid || sector >= kBlocks / 4 || !authenticate(sector * 4)) return {kAuthFailed, {}};
        m_authSector = sector;
        return {};
    }
    default:
        break;
    }
    if (!m_card) return {kNoCard, {}};
    Card& card = *m_card;
    if (d.isEmpty()) return {kUnknownCommand, {}};
    // 0x44 carries its operation in the first byte, so its block number comes second.
    const int block = quint8(d[cmd == 0x44 ? 1 : 0]);
    if (block >= kBlocks) return {kBadBlock, {}};
    switch (cmd) {
    case 0x41: {  // read: block, count
        const int count = d.size() > 1 ? quint8(d[1]) : 0;
        if (count < 1 || block + count > kBlocks) return {kBadBlock, {}};
        QByteArray out;
        for (int b = block; b < block + count; ++b) {
            // Only the open sector can be read. Block 6 with count 3 reaches block 8 in sector 2
            // and is refused as a whole.
            if (sectorOf(b) != m_authSector) return {kAuthFailed, {}};
            QByteArray bytes = card.block(b);
            if (isTrailer(b)) bytes.replace(0, 6, QByteArray(6, '\0'));
            out.append(bytes);
        }
        return {0, out};
    }
    case 0x42: {  // write: block, count, data
        const int count = d.size() > 1 ? quint8(d[1]) : 0;
        const QByteArray payload = d.mid(2);
        if (count < 1 || block < 1 || block + count > kBlocks || payload.size() != count * 16) return {kBadBlock, {}};
        for (int b = block; b < block + count; ++b)
            if (sectorOf(b) != m_authSector) return {kAuthFailed, {}};
        card.blocks.replace(block * 16, count * 16, payload);
        cardChanged();
        return {};
    }
    case 0x43: {  // transfer: block
        if (sectorOf(block) != m_authSector) return {kAuthFailed, {}};
        if (!m_transfer || block < 1 || isTrailer(block)) return {kBadBlock, {}};
        // Unlike increment and decrement, a transfer writes the target's own number as the
        // address.
        card.blocks.replace(block * 16, 16, valueBlock(*m_transfer, quint8(block)));
        // Emptied so that a second transfer needs a new value operation first.
        m_transfer.reset();
        cardChanged();
        return {};
    }
    case 0x44: {  // value operation: C0 decrement, C1 increment, C2 restore; block; amount
        if (d.size() != 6) return {kUnknownCommand, {}};
        if (sectorOf(block) != m_authSector) return {kAuthFailed, {}};
        const auto value = valueOf(card.block(block));
        if (!value) return {kBadBlock, {}};
        // The result goes only to m_transfer; the card changes when 0x43 follows. Restoring block
        // 4 and transferring to block 5 therefore copies the value.
        const quint32 amount = quint32(littleEndian(d, 2));
        switch (quint8(d[0])) {
        case 0xC0: m_transfer = qint32(quint32(*value) - amount); break;
        case 0xC1: m_transfer = qint32(quint32(*value) + amount); break;
        case 0xC2: m_transfer = *value; break;
        default: return {kUnknownCommand, {}};
        }
        return {};
    }
    default:
        return {kUnknownCommand, {}};
    }
}

DeskReaderSim::Reply DeskReaderSim::sam(quint8 cmd, const QByteArray& d) {
    if (cmd == 0x70) return {0, m_atr};
    // Pass-through: count, then the command; the module answers with the command and 90 00.
    if (d.isEmpty() || quint8(d[0]) != d.size() - 1) return {kUnknownCommand, {}};
    // The request 03 AA BB CC gives the reply 05 AA BB CC 90 00, the first byte counting what
    // follows.
    const QByteArray answer = d.mid(1) + QByteArray::fromHex("9000");
    return {0, QByteArray(1, char(answer.size())) + answer};
}

DeskReaderSim::Reply DeskReaderSim::vicinity(quint8 cmd, const QByteArray& d) {
    if (d.size() != 11) return {kUnknownCommand, {}};
    auto number = [](const QByteArray& b) {
        quint64 v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | quint8(b.at(i));
        return v;
    };
    const int bits = quint8(d[2]);
    const quint64 mask = number(d.mid(3, 8));
    // A shift by 64 bits would be undefined, so a full-length mask is built separately. With bits
    // = 4 the result is 0x0F.
    const quint64 low = bits >= 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
    QMap<int, QList<QByteArray>> bySlot;
    for (const QByteArray& uid : m_vicinityCards) {
        const quint64 v = number(uid);
        if (((v ^ mask) & low) != 0) continue;
        // The four bits above the mask choose the slot. With bits = 4 and mask 5, a UID whose
        // lowest byte is 0x35 answers in slot 3.
        bySlot[bits >= 64 ? 0 : int((v >> bits) & 0x0F)].append(uid);
    }
    const QByteArray inventoryFlags("\0\0", 2);  // response flags, DSFID
    if (cmd == 0x70) {  // a single inventory: the first card that answers
        for (const auto& cards : bySlot)
            if (!cards.isEmpty()) return {0, inventoryFlags + cards.first()};
        return {kNoCard, {}};
    }
    QByteArray collided;
    QByteArray records;
    int n = 0;
    for (auto it = bySlot.cbegin(); it != bySlot.cend(); ++it) {
        // Two or more cards in one slot cannot be told apart, so only the slot number is reported.
        // The host can ask again with a longer mask.
        if (it.value().size() > 1) {
            collided.append(char(it.key()));
        } else {
            records.append(inventoryFlags + it.value().first());
            ++n;
        }
    }
    QByteArray out;
    // The layout is card count, collision count, eight bytes of slot numbers, then ten bytes per
    // card. Two single cards and one collision give 10 + 20 = 30 bytes.
    out.append(char(n)).append(char(collided.size())).append(collided.leftJustified(8, '\0', true)).append(records);
    return {0, out};
}

DeskReaderSim::Reply DeskReaderSim::device(quint8 cmd, const QByteArray& d) {
    // Missing data reads as 0, so 0x07 without data selects code 0.
    const quint8 first = d.isEmpty() ? 0 : quint8(d[0]);
    switch (cmd) {
    case 0x24:  // LED on
    case 0x25:  // LED with timing
    case 0x26:  // buzzer
        m_signals.append(Signal{cmd, d});
        return {};
    case 0x0A:  // firmware version text
        return {0, m_version};
    case 0x09: {  // serial number and its 16-bit number, most significant first
        QByteArray out = m_serial;
        out.append(char(m_serialNumber >> 8)).append(char(m_serialNumber & 0xFF));
        return {0, out};
    }
    case 0x08:
        if (d.size() != 8) return {kUnknownCommand, {}};
        m_serial = d;
        return {};
    case 0x0B:
        if (d.size() != 32) return {kUnknownCommand, {}};
        m_userInfo = d;
        return {};
    case 0x0C:
        return {0, m_userInfo};
    case 0x07:  // baud-rate code 0-5, confirmed
        if (first > 5) return {kUnknownCommand, {}};
        m_baudCode = first;
        return {0, QByteArray(1, char(m_baudCode))};
    case 0x21:
        m_port = first;
        return {};
    case 0x22:
        return {0, QByteArray(1, char(m_port))};
    case 0x06:  // device address: mode, address[, 8 bytes]
        // With fewer than two bytes the address stays as it is and is only reported.
        if (d.size() >= 2) m_deviceAddress = quint8(d[1]);
        return {0, QByteArray(1, char(m_deviceAddress))};
    case 0x28:  // antenna
        return {0, QByteArray(1, char(first))};
    case 0x27:  // RF field
    case 0x11:  // program load
        return {};
    default:
        return {kUnknownCommand, {}};
    }
}

}  // namespace peers
