#pragma once

#include "messages/Units.h"
#include "shell/ProgramSettings.h"

namespace app {

// The unit and consumption choices as the settings hold them (the unit texts with their trailing blank).
class SettingsUnits final : public messages::UnitSettings {
public:
    explicit SettingsUnits(shell::ProgramSettings& settings) : m_settings(settings) {}
    messages::UnitNames units() const override {
        return {m_settings.unit, m_settings.uniCorta, m_settings.uniChilom, m_settings.uniKm};
    }
    void setUnits(const messages::UnitNames& u) override {
        m_settings.unit = u.unit;
        m_settings.uniCorta = u.shortUnit;
        m_settings.uniChilom = u.distance;
        m_settings.uniKm = u.shortDistance;
    }
    platform::Status unitsKept() const override { return m_settings.writable(); }
    bool litresPer100() const override { return m_settings.litri100km; }
    void setLitresPer100(bool on) override { m_settings.litri100km = on; }

private:
    shell::ProgramSettings& m_settings;
};

}  // namespace app
