#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

#include <array>

namespace tanks {

// For pumps 1 to 99, the tank each draws from (`PumpTank`, pompe.txt: lines "PP,TT") and the product it
// dispenses (`PumpProduct`, prodotti.txt: lines "PP,RR"), line n for pump n. A line that does not name its own
// pump, a tank outside 1 to 99 and lines past the end of a short file give the pump its default: the tank of its
// own number and product 0. A save writes only the lines of the pumps changed here: every other line stays as the
// file holds it, one the reader refused too.
class PumpAssignment {
public:
    static constexpr const char* kTankFile = "pompe.txt";
    static constexpr const char* kProductFile = "prodotti.txt";
    static constexpr int kProducts = 7;  // 0 "Gasolio" .. 6 "Altro"

    explicit PumpAssignment(const platform::WorkFolder& folder);

    // Reads both files, creating a missing one with the defaults. A file that cannot be opened or read to its end
    // fails, and save() refuses until a load reads both.
    platform::Status load();
    // Puts the pumps whose product (and, when asked, whose tank) was changed here since the last load or save onto
    // prodotti.txt (and pompe.txt) as they are now, under the folder's writer lock, both files or neither; the rest
    // of each file stays as another station left it. A pump that another station set otherwise meanwhile keeps that
    // setting: its number ("02") is in the answer. Afterwards the tables hold the files as saved.
    platform::Result<QStringList> save(bool withTanks);

    // Drops what was changed here since the last load or save: the tables are again the files as then read or
    // saved, so no later save writes it.
    void discardChanges();

    int tank(int pump) const { return valid(pump) ? m_tank[pump] : 0; }
    int product(int pump) const { return valid(pump) ? m_product[pump] : 0; }
    // False for a pump, tank or product code outside its range; nothing changes then.
    bool setTank(int pump, int tank);
    bool setProduct(int pump, int product);

private:
    static bool valid(int pump) { return pump >= 1 && pump <= 99; }
    platform::Status loadTanks();
    platform::Status loadProducts();

    const platform::WorkFolder& m_folder;
    std::array<int, 100> m_tank{};
    std::array<int, 100> m_product{};
    std::array<int, 100> m_tankRead{};     // as the files were at the last load or save
    std::array<int, 100> m_productRead{};
    platform::Status m_readable = platform::success();  // the failure of the last load
};

}  // namespace tanks
