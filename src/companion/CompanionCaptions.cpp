/*
 * Works out which control each built-in text belongs to and hands the translated texts to the
 * window. The list is built once, from the keys in builtInTexts(), and stays for the whole run;
 * applyCaptions() passes on as much of it as the message table covers.
 */
#include "companion/CompanionCaptions.h"

#include "companion/CompanionMessages.h"

#include <QtCore/QByteArray>

#include <deque>

namespace companion {

const std::vector<messages::CaptionAssignment>& captionAssignments() {
    static std::deque<QByteArray> names;  // keeps the control names alive for the assignments' pointers
    static const std::vector<messages::CaptionAssignment> table = [] {
        std::vector<messages::CaptionAssignment> out;
        for (const auto& m : builtInTexts()) {
            if (!m.label) continue;
            const QList<QByteArray> parts = QString::fromUtf16(m.label).toLatin1().split('.');
            messages::CaptionProperty property = messages::CaptionProperty::Caption;
            QByteArray control;
            // "Memo1.Lines.Strings" has a property of two parts, so the control is third from the
            // end; otherwise it is second.
            if (parts.size() >= 3 && parts.last() == "Strings" && parts[parts.size() - 2] == "Lines") {
                property = messages::CaptionProperty::Lines;
                control = parts[parts.size() - 3];
            } else {
                if (parts.last() == "Hint") property = messages::CaptionProperty::Hint;
                control = parts[parts.size() - 2];
            }
            if (m.number == 1043) control = "LabelTredici";
            if (m.number == 1052) control = "BitBtnRapportoCarichi";
            names.push_back(control);
            out.push_back({names.back().constData(), property, m.number});
        }
        return out;
    }();
    return table;
}

QStringList applyCaptions(QWidget& form, const messages::MessageTable& table) {
    const auto& all = captionAssignments();
    // Counting a prefix relies on ascending numbers: a table of size 1010 serves 1005 to 1009.
    std::size_t served = 0;
    while (served < all.size() && all[served].number < table.size()) ++served;
    return messages::translateCaptions(form, table, std::span(all.data(), served));
}

}  // namespace companion
