/*
 * Gives the window's code one set of numbers for messages.text() and a few helpers. The control
 * makers set an object name on each widget, by which findChild and the caption tables can reach it
 * later.
 */
#pragma once

// Shared by the tank register window's source files: its message numbers, grid width and control makers. Not for
// other users.
#include <QtCore/QLatin1String>
#include <QtCore/QString>
#include <QtWidgets/QPushButton>

namespace registerWindow {

inline constexpr int kColumns = 6;
inline constexpr int kApporto = 612, kVerifica = 613, kWriteFailed = 137, kConfirmDelete = 295, kBadNumber = 641;
inline constexpr int kEditName = 548, kNamePrompt = 611, kFirstTankName = 1081, kCsvFailed = 722, kCsvHeader = 725;
inline constexpr int kLanguageCode = 655;
inline constexpr int kNoLinesInArchive = 194, kRefuellings = 195, kNoEarlierCheck = 629, kStartingCheck = 675,
                     kStartingPrompt = 676, kCheckEntered = 677, kOfferCheck = 678, kNoProbe = 684,
                     kProbeUnavailable = 685, kNoTable = 718;
// Stands in a setButtons argument where others pass 0 or 1.
inline constexpr int kLeave = -1;

template <class W>
inline W* make(QWidget* parent, const char* name) {
    // The parent owns the new widget and deletes it; callers must not.
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

inline QPushButton* button(QWidget* parent, const char* name) { return make<QPushButton>(parent, name); }

// Blanks around the number are ignored: " 07" gives 7, while empty or non-numeric text gives the
// fallback.
inline int numberOr(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace registerWindow
