#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>
#include <vector>

namespace reports {

// What the report engines look up by number: the registry line of a vehicle or a driver, the name of a job and
// of a pump. The engines and the other subsystems see only this interface.
class ReportLookups {
public:
    virtual ~ReportLookups() = default;
    // The vehicle's (driver's) registry line, or nothing when the registry has none for the number.
    virtual std::optional<QString> vehicleLine(int number) const = 0;
    virtual std::optional<QString> driverLine(int number) const = 0;
    // The jobs-list line of the job ("NNN,description"); without one the job as three digits, "000" for 0.
    virtual QString jobName(int job) const = 0;
    // The description of the pump in the pump list ("NN,description" items), or the empty text.
    virtual QString pumpName(int pump) const = 0;
};

// The columns of a vehicle or driver registry line that the reports read (1-based in the line's layout).
namespace registry {
QString name(QStringView line);        // 6-45
QString group(QStringView line);       // 47-96
QChar counterType(QStringView line);   // 103: ' ' km, '*' hours, '!' tenths of hours, '1'..'6' km + millions
bool hasXMark(QStringView line);       // 105 is "X"
}  // namespace registry

// A list ordered by the number its lines begin with, searched as the program always has: walk from the first
// line, stop at the first key equal to the number (found) or greater than it (not found). The walk's answer
// for every number is worked out once, so a lookup costs nothing per record.
class KeyedLines {
public:
    KeyedLines() = default;
    KeyedLines(QStringList lines, int keyWidth);
    // The line's position, or nothing.
    std::optional<int> find(int number) const {
        if (number < 0 || number >= kNumbers || m_index.empty()) return std::nullopt;
        const int at = m_index[size_t(number)];
        if (at < 0) return std::nullopt;
        return at;
    }
    const QString& line(int index) const { return m_lines[index]; }
    int size() const { return int(m_lines.size()); }

private:
    static constexpr int kNumbers = 10000;
    QStringList m_lines;
    std::vector<int> m_index;  // by number 0..9999: position of the walk's answer, -1 when not found
};

// The lookups over the shared name lists as loaded (auto.txt, auti.txt, commesse.txt and the items of the pump
// list box), each ordered by number as the lists are kept.
class NameListLookups final : public ReportLookups {
public:
    NameListLookups(const QStringList& vehicles, const QStringList& drivers, const QStringList& jobs,
                    const QStringList& pumpItems);

    // `FindVehicleIndex`, `FindDriverIndex`, `FindJobIndex`.
    std::optional<int> findVehicleIndex(int number) const { return m_vehicles.find(number); }
    std::optional<int> findDriverIndex(int number) const { return m_drivers.find(number); }
    std::optional<int> findJobIndex(int job) const { return m_jobs.find(job); }

    std::optional<QString> vehicleLine(int number) const override;
    std::optional<QString> driverLine(int number) const override;
    QString jobName(int job) const override;
    QString pumpName(int pump) const override;

private:
    KeyedLines m_vehicles;
    KeyedLines m_drivers;
    KeyedLines m_jobs;
    QStringList m_pumpItems;
};

}  // namespace reports
