#pragma once

#include "tanks/LevelTable.h"
#include "tanks/TableGrid.h"

namespace tanks {

// A tank's shape and its three dimensions in millimetres, as the dimensions panel holds them. What X, Y and Z
// mean depends on the shape: a horizontal cylinder has diameter, total length and the depth of each dished end;
// a vertical one diameter, total height and dish depth; a box height, length and width.
struct TankDimensions {
    enum Shape { Horizontal = 0, Vertical = 1, Box = 2 };
    int shape = Horizontal;
    int x = 1900;
    int y = 3500;
    int z = 200;

    // The tank's height in millimetres: Y standing, X otherwise.
    int height() const { return shape == Vertical ? y : x; }
};

// The whole litres held at a level in millimetres. The dimensions are taken in metres as single-precision
// values, as the gauges' tables have always been worked out; the dished ends (and the whole standing tank)
// keep single-precision intermediates, the lying tank's section is worked in double precision. A level above
// a cylinder's height counts as full; a box keeps rising with the level. An impossible shape gives 0.
int litresAtLevel(const TankDimensions& tank, int levelMm);

// The table of the tank, one row a centimetre up to its height, into the grid and the working table (the end
// marker after the last row); the rows above the height read "0".
void generateTable(const TankDimensions& tank, TableGrid& grid, GaugeTable& table);

}  // namespace tanks
