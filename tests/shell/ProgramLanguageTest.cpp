#include "shell/ProgramPlatform.h"

#include "TempWorkFolder.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

// Qt's own buttons and the widgets' dates speak Italian with the built-in texts, and the system's language once a
// language file replaces them.
TEST(ProgramLanguage, QtTextsAndDatesFollowTheLanguageOfTheProgram) {
    support::TempWorkFolder tmp;
    shell::useProgramLanguage(tmp.folder(), QStringLiteral("linguadef.txt"));
    EXPECT_EQ(QLocale().language(), QLocale::Italian);
    EXPECT_EQ(QLocale().toString(QDate(2024, 12, 13), QLocale::ShortFormat), "13/12/24");
    EXPECT_EQ(QLocale().toString(1234567), "1234567");  // no group separator in numbers shown
    {
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Annulla");
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')), "Sì");
    }

    tmp.write(QStringLiteral("linguadef.txt"), "01001-Testo01001.Caption=Click to download\r\n");
    shell::useProgramLanguage(tmp.folder(), QStringLiteral("linguadef.txt"));
    EXPECT_EQ(QLocale().language(), QLocale::system().language());

    // The other tests run in the C locale, without translations.
    platform::useQtLanguage(QLocale::c());
}
