#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace cards {

// What the card editor shows in one control. A member left empty leaves that side of the control as it is.
struct ControlView {
    std::optional<QString> text;
    std::optional<bool> checked;
    std::optional<int> index;          // combo box item; -1 (or an index with no item) selects nothing
    QMap<int, bool> ticks;             // check-list items by index; the others stay as they are
    std::optional<QStringList> column; // a grid's value column, one text a row
    std::optional<bool> visible;
    std::optional<bool> enabled;
    std::optional<bool> readOnly;
    std::optional<QString> hint;
    std::optional<bool> highlighted;   // background: the window colour when true, the inactive-caption colour when false
};

// The whole card editor as one showing of a card leaves it, control by control (by objectName). It is a function of
// the two card images and the editor's settings, so it can be checked without the window.
class CardView {
public:
    ControlView& operator[](const QString& name) { return m_controls[name]; }
    ControlView& operator[](const char* name) { return m_controls[QLatin1String(name)]; }
    const ControlView* find(const QString& name) const;
    const QMap<QString, ControlView>& controls() const { return m_controls; }

    // Shorthands for readers of a view: what the control shows, or the empty value when the view leaves it alone.
    QString text(const char* name) const;
    bool checked(const char* name) const;
    std::optional<bool> visible(const char* name) const;
    std::optional<bool> enabled(const char* name) const;
    int index(const char* name) const;  // -2 when the view leaves it alone
    bool ticked(const char* name, int item) const;

private:
    QMap<QString, ControlView> m_controls;
};

}  // namespace cards
