/*
 * Works out how many litres a tank holds at a level, and fills a whole table by asking that for
 * every centimetre. Millimetres become metres first, each shape has its own volume formula in
 * cubic metres, and the result is cut to whole litres. The mix of float and double is part of the
 * result: changing a type can move a table entry by a litre.
 */
#include "tanks/TankGeometry.h"

#include <cmath>
#include <numbers>

namespace tanks {
namespace {

constexpr double kPi = std::numbers::pi;

float metres(int mm) { return static_cast<float>(mm * 0.001); }

// The volume of a cap of height h on a sphere of radius r.
float capVolume(float h, float r) { return static_cast<float>(kPi * h * h * (r - h / 3.0f)); }

// The radius of the sphere whose cap of depth d spans a circle of diameter D.
float dishRadius(float diameter, float depth) {
    // A diameter of 1.9 and a depth of 0.2 give (0.9025 + 0.04) / 0.4, about 2.356 m. The depth is
    // a divisor, so callers deal with a depth of 0 before coming here.
    return (diameter * diameter / 4.0f + depth * depth) / (2.0f * depth);
}

double horizontalCylinder(float h, float diameter, float length, float depth) {
    h = std::min(h, diameter);
    const double straight = double(length) - 2.0 * depth;
    const double d = diameter;
    // y is the level measured from the centre line and e half the width of the surface there. At h
    // = d the bracket below is pi / 2 + 0 + pi / 2, the full circle; at h = d / 2 it is pi / 2,
    // half of it.
    const double y = h - d / 2.0;
    const double e = std::sqrt(d * d / 4.0 - y * y);
    const double section = (d * d / 4.0) * (std::asin(2.0 * y / d) + 4.0 * y * e / (d * d) + kPi / 2.0);
    float ends = 0.0f;
    if (depth != 0.0f && diameter != 0.0f) {
        // Each dished end fills in proportion to the level.
        const float dished = h * capVolume(depth, dishRadius(diameter, depth)) / diameter;
        ends = 2.0f * dished;
    }
    return straight * section + ends;
}

double verticalCylinder(float h, float diameter, float height, float depth) {
    h = std::min(h, height);  // above the top the tank is full
    const float r = diameter / 2.0f;
    const float round = static_cast<float>(kPi * r * r);
    if (depth == 0.0f) return static_cast<float>(round * h);
    const float radius = dishRadius(diameter, depth);
    if (h <= depth) return capVolume(h, radius);
    const float bottom = capVolume(depth, radius);
    const float above = height - h;
    float top = 0.0f, straight = h - depth;
    // The surface is inside the upper dish: its content is a full dish less the empty cap above.
    // For height 3.5, depth 0.2 and level 3.4, the empty cap is 0.1 deep and the straight part is
    // complete at 3.1.
    if (above <= depth) {
        top = bottom - capVolume(above, radius);
        straight = height - 2.0f * depth;
    }
    return static_cast<float>(bottom + top + round * straight);
}

}  // namespace

int litresAtLevel(const TankDimensions& tank, int levelMm) {
    if (levelMm <= 0) return 0;
    const float h = metres(levelMm), x = metres(tank.x), y = metres(tank.y), z = metres(tank.z);
    double volume = 0.0;
    switch (tank.shape) {
    case TankDimensions::Horizontal: volume = horizontalCylinder(h, x, y, z); break;
    case TankDimensions::Vertical: volume = verticalCylinder(h, x, y, z); break;
    case TankDimensions::Box: volume = double(h) * y * z; break;
    default: return 0;
    }
    const double litres = volume * 1000.0;
    // Tested before the cast, because converting a double outside the range of int is undefined.
    if (!std::isfinite(litres) || std::fabs(litres) >= 2147483647.0) return 0;  // a root of a negative, 0 / 0
    return static_cast<int>(litres);
}

void generateTable(const TankDimensions& tank, TableGrid& grid, GaugeTable& table) {
    const int height = tank.height();
    int row = 1;
    for (; row <= TableGrid::kLastRow && 10 * row <= height; ++row) {
        const int litres = litresAtLevel(tank, 10 * row);
        grid.setLitres(row, litres);
        table.set(row, litres);
    }
    // The row counter carries on from the loop: a height of 1900 or 1905 mm fills rows 1 to 190
    // and puts the marker at 191. The grid gets zeros from that same row, which clears what a
    // taller tank left there.
    table.set(row, GaugeTable::kEndMarker);
    for (; row <= TableGrid::kLastRow; ++row) grid.setText(row, 1, QStringLiteral("0"));
}

}  // namespace tanks
