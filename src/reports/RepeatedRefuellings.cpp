#include "reports/RepeatedRefuellings.h"

namespace reports {

bool isMeterLimitLitres(QStringView litres) {
    return litres == QLatin1String("0655.35") || litres == QLatin1String("1310.70");
}

void warnSameMinute(ReportRun& run, int pump, QStringView current, QStringView previous) {
    if (run.env.settings.doppiWarning != QLatin1String("SI") || run.exporting() || pump >= 90) return;
    run.env.services.dialogs.showMessage(run.message(647) + current.toString() + QLatin1Char('\n') + previous.toString());
}

}  // namespace reports
