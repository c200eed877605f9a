/*
 * Plays a tank gauge on the far end of a pseudo-terminal. Bytes from the line reach onBytes(),
 * which cuts them into frames or, during a table upload, hands them to uploadByte(). For each
 * frame heard, onFrame() checks the gauge number and applies the configured faults, answerOf()
 * changes the state and builds the text, and reply() sends it later from a timer. The handlers and
 * the public setters share the parameter block, table and live values in Impl, so a setter shows
 * in the next answer built from them. Timers also end stalled uploads and reboots, so an event
 * loop has to run.
 */
#include "GaugeSim.h"

#include "FrameReader.h"
#include "Pty.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <array>
#include <cstdlib>

namespace peers {

namespace {

// Zero-pads on the left, so 850 in four places is "0850"; a number that needs more places is not
// shortened.
QByteArray digits(qint64 v, int width) { return QByteArray::number(v).rightJustified(width, '0'); }

// An empty string is refused, so a missing field cannot pass and then read as 0 through toInt().
bool allDigits(const QByteArray& s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

struct GaugeSim::Impl {
    GaugeSim* q = nullptr;
    const platform::Clock* clock = nullptr;
    Pty* pty = nullptr;

    int baud = 9600;
    int number = 1;
    QByteArray firmware = "ZL2.2.15";
    std::array<int, 24> block{};
    int levelMm = 850;
    int temperatureTenths = 215;
    int waterMm = 0;
    int sensorState = 0;
    qint64 sensorValue = 1234567;
    QByteArray track = "01";
    QByteArray type = "02";
    QList<int> table;
    int rebootMs = 2500;
    int reboots = 0;
    bool rebooting = false;

    int replyDelay = 20;
    bool silent = false;
    bool cut = false;
    QByteArray trailing;
    QMap<QByteArray, QByteArray> overrides;
    QMap<QByteArray, int> cuts;
    QList<int> refused;
    bool uploadRefused = false;

    FrameReader reader{"<ZUS"};
    bool uploading = false;
    QByteArray uploadBuffer;
    QMap<int, int> uploaded;
    QTimer* uploadTimer = nullptr;
    QTimer* rebootTimer = nullptr;

    QList<QByteArray> frames;
    // Rows stay here across uploads, malformed ones included, whereas uploadBuffer and uploaded
    // start afresh at each "U".
    QList<QByteArray> uploadRows;
    QByteArray received;

    // Precondition: address lies in 1000-1023, which maps to entries 0-23. The callers check it or
    // pass constants.
    int& at(int address) { return block[size_t(address - 1000)]; }
    int value(int address) const { return block[size_t(address - 1000)]; }
    QByteArray head() const { return "<SND" + QByteArray::number(number); }
    int litresAt(int mm) const;
    QByteArray parameterReply() const;
    QByteArray statusReply() const;
    QByteArray dumpReply() const;

    void onBytes(const QByteArray& bytes);
    void onFrame(const QByteArray& frame);
    QByteArray answerOf(const QByteArray& payload);
    void uploadByte(char c);
    void endUpload(bool ok);
    void reply(const QByteArray& body);
};

// Interpolates between the two rows around mm in integer arithmetic. With the default table 853 mm
// falls in row 85, 4250 litres, plus 3 * 50 / 10 = 15, so 4265. From the last row up the last
// entry is returned, which also keeps cm + 1 inside the table. -1 means there is no volume to
// give.
int GaugeSim::Impl::litresAt(int mm) const {
    if (table.isEmpty() || mm < 0) return -1;
    const int cm = mm / 10;
    if (cm + 1 >= table.size()) return table.last();
    const int lo = table[cm];
    const int hi = table[cm + 1];
    return lo + (mm - cm * 10) * (hi - lo) / 10;
}

QByteArray GaugeSim::Impl::parameterReply() const {
    QByteArray r = head() + "R";
    for (int a = 1000; a <= 1023; ++a) r += ":" + digits(a, 4) + "," + digits(value(a), 3);
    return r + ">";
}

QByteArray GaugeSim::Impl::statusReply() const {
    // The serial is spread over three entries: 1, 23 and 45 make 10000 + 2300 + 45 = 12345.
    const int serial = value(1001) * 10000 + value(1002) * 100 + value(1003);
    const int volume = levelMm < 0 ? -1 : litresAt(levelMm);
    QByteArray temp = "+999";
    if (temperatureTenths >= -999 && temperatureTenths <= 999) {
        // The sign is written apart because integer division loses it: -5 tenths gives whole 0 and
        // reads "-005", while 215 reads "+215".
        const int whole = std::abs(temperatureTenths) / 10;
        temp = QByteArray(temperatureTenths < 0 ? "-" : "+") + digits(whole, 2) + digits(std::abs(temperatureTenths) % 10, 1);
    }
    QByteArray r = head() + ":" + track.left(2).leftJustified(2, '0') + "," + type.left(2).leftJustified(2, '0') + "," +
                   QByteArray::number(sensorState % 10) + "," + (serial > 0 ? digits(serial, 5) : QByteArray("99999")) +
                   "," + (levelMm < 0 ? QByteArray("+9999") : "+" + digits(levelMm, 4)) + "," +
                   (volume < 0 ? QByteArray("99999") : digits(volume, 5)) + "," + temp.left(3) + temp.mid(3, 1) + "," +
                   (waterMm < 0 ? QByteArray("9999") : digits(waterMm, 4)) + "," +
                   (sensorValue < 0 ? QByteArray("99999999") : digits(sensorValue, 8)) + ",000>";
    return r;
}

// Row 0 is left out and 499 is the last row sent. With a one-digit gauge number the head
// "<SND1DUMP:" takes 10 characters, as does a row of up to 99999 litres.
QByteArray GaugeSim::Impl::dumpReply() const {
    QByteArray r = head() + "DUMP:";
    for (int row = 1; row < table.size() && row <= 499; ++row) r += ":" + digits(row, 3) + "," + digits(table[row], 5);
    return r + ">";
}

void GaugeSim::Impl::onBytes(const QByteArray& bytes) {
    received += bytes;
    const int at = pty->lineBaud();
    // A speed of 0 on either side counts as a match; otherwise the two must be equal, so a gauge
    // at 9600 does not hear a line at 2400.
    const bool heard = !rebooting && !(baud != 0 && at != 0 && at != baud);
    for (char c : bytes) {
        // Tested for each byte, because a "U" frame may end in the middle of a chunk and the rows
        // behind it must go to uploadByte(). Upload bytes that are not heard are dropped and do
        // not restart its timer.
        if (uploading) {
            if (heard) uploadByte(c);
            continue;
        }
        QByteArray frame;
        if (reader.take(c, frame)) {
            // Recorded and signalled whether or not the gauge heard the frame, so frames at a
            // wrong speed or during a reboot show up too.
            frames.append(frame);
            emit q->frameReceived(frame);
            if (heard) onFrame(frame);
        }
    }
}

// The shortest frame has 6 characters: four of prefix, the number and ">", with an empty payload.
// "<ZUS1V>" has 7, so mid(5, 1) gives "V".
void GaugeSim::Impl::onFrame(const QByteArray& frame) {
    if (silent || frame.size() < 6) return;
    const char n = frame[4];
    if (n != '0' && n != char('0' + number)) return;
    const QByteArray payload = frame.mid(5, frame.size() - 6);
    const auto it = overrides.constFind(payload);
    // An override takes the place of answerOf() altogether: an overridden "W:" stores nothing, and
    // neither cuts nor trailing bytes are applied.
    if (it != overrides.constEnd()) {
        QByteArray bytes = it.value();
        QPointer<Pty> line(pty);
        QTimer::singleShot(int(clock->realMs(replyDelay)), pty, [line, bytes] {
            if (line) line->send(bytes);
        });
        return;
    }
    QByteArray body = answerOf(payload);
    // A null body means that no answer is due, as after " REBOOT".
    if (body.isNull()) return;
    // The limit of size - 1 keeps the closing ">" off even when the cut is longer than the reply.
    if (const auto cut = cuts.constFind(payload); cut != cuts.constEnd())
        body = body.left(std::min<qsizetype>(cut.value(), body.size() - 1));
    reply(body);
}

QByteArray GaugeSim::Impl::answerOf(const QByteArray& payload) {
    if (payload == "V") return head() + "V:" + firmware.left(8).leftJustified(8, ' ') + ">";
    if (payload == "R") return parameterReply();
    if (payload.isEmpty()) return statusReply();
    if (payload == "D") return dumpReply();
    if (payload == "U") {
        // From here bytes bypass the frame reader until endUpload(). The timer starts now, so an
        // upload whose first row never comes fails too.
        uploading = true;
        uploadBuffer.clear();
        uploaded.clear();
        uploadTimer->start(int(clock->realMs(2000)));
        return head() + "U>";
    }
    if (payload == " REBOOT") {
        rebooting = true;
        ++reboots;
        rebootTimer->start(int(clock->realMs(rebootMs)));
        return QByteArray();
    }
    const QByteArray err = head() + "ERR>";
    if (payload.startsWith("W:")) {
        if (payload.size() != 10 || payload[6] != ',') return err;
        const QByteArray a = payload.mid(2, 4);
        const QByteArray v = payload.mid(7, 3);
        if (!allDigits(a) || !allDigits(v)) return err;
        const int address = a.toInt();
        const int val = v.toInt();
        // Writable addresses run from 1001 to 1022.
        if (address <= 1000 || address >= 1023 || val > 255 || refused.contains(address)) return err;
        // The new number is only stored here; the gauge answers to it once a reboot has read it
        // back.
        if (address == 1015 && (val < 1 || val > 9)) return err;
        at(address) = val;
        return head() + payload + ">";
    }
    if (payload.startsWith("A:L") || payload.startsWith("A:T")) {
        const QByteArray v = payload.mid(3);
        if (v.size() != 4 || !allDigits(v)) return err;
        const int val = v.toInt();
        if (payload[2] == 'L') {
            if (val > 4999 || refused.contains(-1)) return err;
            levelMm = val;
            // Both values are stored high byte first: 850 mm becomes 3 and 82, and its 4250 litres
            // by the default table become 16 and 154 (16 * 256 + 154).
            at(1009) = val / 256;
            at(1010) = val % 256;
            const int litres = std::max(0, litresAt(val));
            at(1007) = (litres / 256) & 0xFF;
            at(1008) = litres % 256;
        } else {
            if (val > 500 || refused.contains(-2)) return err;
            temperatureTenths = val;
        }
        return head() + payload + ">";
    }
    return err;
}

// Rows have no separator, so the count of 10 bytes alone finds their ends. After a malformed row
// the upload is over, and the bytes that follow are read as frames again.
void GaugeSim::Impl::uploadByte(char c) {
    uploadTimer->start(int(clock->realMs(2000)));
    uploadBuffer += c;
    if (uploadBuffer.size() < 10) return;
    const QByteArray row = uploadBuffer;
    uploadBuffer.clear();
    uploadRows.append(row);
    if (row[0] != ':' || row[4] != ',' || !allDigits(row.mid(1, 3)) || !allDigits(row.mid(5, 5))) {
        endUpload(false);
        return;
    }
    const int cm = row.mid(1, 3).toInt();
    // Rows are keyed by number, so a repeated row keeps its last value; row 0 closes the upload
    // whatever came before it.
    uploaded[cm] = row.mid(5, 5).toInt();
    if (cm == 0) endUpload(!uploadRefused);
}

void GaugeSim::Impl::endUpload(bool ok) {
    uploading = false;
    uploadTimer->stop();
    if (ok) {
        const int last = uploaded.isEmpty() ? 0 : uploaded.lastKey();
        // Rows that were not sent stay 0: rows 3 and 0 alone make a table of four entries, with 0
        // at 1 and 2.
        QList<int> t(last + 1, 0);
        for (auto it = uploaded.cbegin(); it != uploaded.cend(); ++it) t[it.key()] = it.value();
        table = t;
        at(1000) = 6;
        reply(head() + "UOK>");
    } else {
        reply(head() + "UERR>");
    }
}

// The closure holds its own copy of the bytes, so faults set later do not alter a reply already
// waiting. Trailing bytes are added after the chop and so follow a cut reply too.
void GaugeSim::Impl::reply(const QByteArray& body) {
    QByteArray bytes = body;
    if (cut && bytes.endsWith('>')) bytes.chop(1);
    bytes += trailing;
    QPointer<Pty> line(pty);
    QTimer::singleShot(int(clock->realMs(replyDelay)), pty, [line, bytes] {
        if (line) line->send(bytes);
    });
}

GaugeSim::GaugeSim(const platform::Clock& clock, QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->clock = &clock;
    d->pty = new Pty(this);
    connect(d->pty, &Pty::received, this, [this](const QByteArray& b) { d->onBytes(b); });
    d->uploadTimer = new QTimer(this);
    d->uploadTimer->setSingleShot(true);
    connect(d->uploadTimer, &QTimer::timeout, this, [this] {
        if (d->uploading) d->endUpload(false);
    });
    d->rebootTimer = new QTimer(this);
    d->rebootTimer->setSingleShot(true);
    connect(d->rebootTimer, &QTimer::timeout, this, [this] {
        d->rebooting = false;
        d->reader.clear();
        // setParameter() can put other values in 1015; outside 1-9 the gauge keeps its old number.
        if (d->value(1015) >= 1 && d->value(1015) <= 9) d->number = d->value(1015);
    });
    // A gauge as it leaves the maker: table loaded, probe 12345, relays at 50 and 200 cm, density 0.8350, a
    // linear table of 50 litres a centimetre up to 2 m.
    const int defaults[24] = {1, 1, 23, 45, 0, 7, 208, 0, 0, 0, 0, 0, 0, 50, 200, 1, 0, 0, 10, 0, 0, 83, 50, 65};
    for (int i = 0; i < 24; ++i) d->block[size_t(i)] = defaults[i];
    for (int cm = 0; cm <= 200; ++cm) d->table.append(cm * 50);
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
GaugeSim::~GaugeSim() = default;

bool GaugeSim::isValid() const { return d->pty->isValid(); }
QString GaugeSim::deviceName() const { return d->pty->deviceName(); }
void GaugeSim::setBaud(int baud) { d->baud = baud; }
int GaugeSim::lineBaud() const { return d->pty->lineBaud(); }
// Both places are set, or the next reboot would bring back the number left in 1015.
void GaugeSim::setNumber(int n) {
    d->number = n;
    d->at(1015) = n;
}
int GaugeSim::number() const { return d->number; }
void GaugeSim::setFirmware(const QByteArray& eightCharacters) { d->firmware = eightCharacters; }
void GaugeSim::setParameter(int address, int value) {
    if (address >= 1000 && address <= 1023) d->at(address) = value;
}
int GaugeSim::parameter(int address) const { return address >= 1000 && address <= 1023 ? d->value(address) : -1; }
void GaugeSim::setLevel(int mm) { d->levelMm = mm; }
int GaugeSim::level() const { return d->levelMm; }
void GaugeSim::setTemperature(int tenths) { d->temperatureTenths = tenths; }
int GaugeSim::temperature() const { return d->temperatureTenths; }
void GaugeSim::setWater(int mm) { d->waterMm = mm; }
void GaugeSim::setSensorState(int digit) { d->sensorState = digit; }
void GaugeSim::setSensorValue(qint64 value) { d->sensorValue = value; }
void GaugeSim::setTrackAndType(const QByteArray& track, const QByteArray& type) {
    d->track = track;
    d->type = type;
}
void GaugeSim::setTable(const QList<int>& litres) { d->table = litres; }
const QList<int>& GaugeSim::table() const { return d->table; }
void GaugeSim::setRebootTime(int ms) { d->rebootMs = ms; }
int GaugeSim::reboots() const { return d->reboots; }
void GaugeSim::setReplyDelay(int ms) { d->replyDelay = ms; }
void GaugeSim::setSilent(bool on) { d->silent = on; }
void GaugeSim::setCutReplies(bool on) { d->cut = on; }
void GaugeSim::setTrailingBytes(const QByteArray& bytes) { d->trailing = bytes; }
void GaugeSim::setReplyOverride(const QByteArray& payload, const QByteArray& bytes) { d->overrides.insert(payload, bytes); }
void GaugeSim::clearReplyOverrides() { d->overrides.clear(); }
void GaugeSim::setReplyCut(const QByteArray& payload, int characters) {
    if (characters < 0)
        d->cuts.remove(payload);
    else
        d->cuts.insert(payload, characters);
}
void GaugeSim::refuseWrite(int address) { d->refused.append(address); }
void GaugeSim::setUploadRefused(bool on) { d->uploadRefused = on; }
QByteArray GaugeSim::parameterReply() const { return d->parameterReply(); }
QByteArray GaugeSim::statusReply() const { return d->statusReply(); }
const QList<QByteArray>& GaugeSim::frames() const { return d->frames; }
QList<QByteArray> GaugeSim::payloads() const {
    QList<QByteArray> p;
    // A frame too short to hold a payload gives an empty one, so the indexes match those of
    // frames().
    for (const QByteArray& f : d->frames) p.append(f.size() >= 6 ? f.mid(5, f.size() - 6) : QByteArray());
    return p;
}
const QList<QByteArray>& GaugeSim::uploadRows() const { return d->uploadRows; }
const QByteArray& GaugeSim::received() const { return d->received; }

}  // namespace peers
