#pragma once

#include <QtCore/QString>

namespace maintenance {

// The maintenance list as its editor reads and refreshes it: the deadline cells of the list's data rows
// (0-based), its current row and its filter. The list window is one; the composition root hands it to the editor.
class MaintenanceRows {
public:
    static constexpr int kColumns = 5;
    enum Column { ColVehicle, ColDeadline, ColInterval, ColType, ColMark };

    virtual ~MaintenanceRows() = default;

    // Refreshes the list for a vehicle filter ("0": all vehicles, the current row kept; a vehicle code: that
    // vehicle's first row current) and returns the number of expired deadlines.
    virtual int LoadMaintenanceList(const QString& filter, bool hideNotExpired) = 0;
    virtual QString cell(int column, int row) const = 0;
    virtual int rowCount() const = 0;
    virtual int currentRow() const = 0;
    virtual void setCurrentRow(int row) = 0;
    virtual bool hideNotExpired() const = 0;
};

}  // namespace maintenance
