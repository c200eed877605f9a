/*
 * Both tests put the process in the program's language with shell::useProgramLanguage, pointed at
 * a temporary folder, and then read what Qt itself shows. The first covers the choice of language:
 * built-in Italian when the folder has no language file or has a link in its place, the system's
 * language when a plain one is there. The second opens the real file box and reads its cells while
 * it is modal. The default QLocale is shared by the whole process, so both finish by setting the C
 * locale again.
 */
#include "shell/ProgramPlatform.h"

#include "platform/QtDialogs.h"
#include "platform/System.h"

#include "TempWorkFolder.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

// Qt's own buttons and the widgets' dates speak Italian with the built-in texts, and the system's language once a
// language file replaces them.
TEST(ProgramLanguage, QtTextsAndDatesFollowTheLanguageOfTheProgram) {
    support::TempWorkFolder tmp;
    // The folder is still empty here, so the built-in Italian texts apply.
    shell::useProgramLanguage(tmp.folder(), QStringLiteral("linguadef.txt"));
    EXPECT_EQ(QLocale().language(), QLocale::Italian);
    EXPECT_EQ(QLocale().toString(QDate(2024, 12, 13), QLocale::ShortFormat), "13/12/24");
    EXPECT_EQ(QLocale().toString(1234567), "1234567");  // no group separator in numbers shown
    {
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Annulla");
        // The ampersand marks a keyboard shortcut and may be added by the platform's style, so it
        // is taken out before comparing.
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')), "Sì");
    }

    // A link at the name is refused (the message table tells it): it lends no language.
    tmp.write(QStringLiteral("english.lin"), "01001-Testo01001.Caption=Click to download\r\n");
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("english.lin")), tmp.file(QStringLiteral("linguadef.txt"))));
    // Without this reset, the Italian left by the first call would satisfy the check below even if
    // the second call did nothing.
    platform::useQtLanguage(QLocale::c());
    shell::useProgramLanguage(tmp.folder(), QStringLiteral("linguadef.txt"));
    EXPECT_EQ(QLocale().language(), QLocale::Italian);

    QFile::remove(tmp.file(QStringLiteral("linguadef.txt")));
    tmp.write(QStringLiteral("linguadef.txt"), "01001-Testo01001.Caption=Click to download\r\n");
    shell::useProgramLanguage(tmp.folder(), QStringLiteral("linguadef.txt"));
    EXPECT_EQ(QLocale().language(), QLocale::system().language());

    // The other tests run in the C locale, without translations.
    platform::useQtLanguage(QLocale::c());
}

// Qt's file box lists sizes and dates in the program's language, in columns wide enough for them.
TEST(ProgramLanguage, TheFileBoxWritesDatesInTheLanguageOfTheProgram) {
    support::TempWorkFolder tmp;
    tmp.write(QStringLiteral("saved.vir"), QByteArray(2500, 'x'));
    QFile file(tmp.file(QStringLiteral("saved.vir")));
    // ReadWrite keeps the 2500 bytes, where WriteOnly alone would truncate them, and setFileTime
    // needs an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime stamp(QDate(2024, 12, 13), QTime(22, 45));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    shell::useProgramLanguage(tmp.folder(), QStringLiteral("linguadef.txt"));
    const QString italianDate = QLocale().toString(stamp, QLocale::ShortFormat);
    // If both locales wrote this moment alike, finding the Italian text in the box would prove
    // nothing.
    ASSERT_NE(italianDate, QLocale::c().toString(stamp, QLocale::ShortFormat));

    QString shownDate, shownSize;
    int dateRoom = 0, sizeRoom = 0;
    QTimer poll;
    poll.setInterval(10);
    // openFileName blocks in the box's own event loop, so the checks run from this timer, which
    // must be started before that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        // The qWait below runs the event loop, so a timer left running would enter this function
        // again.
        poll.stop();
        auto* view = box->findChild<QTreeView*>(QStringLiteral("treeView"));
        // The box's model lists the folder in the background; the row gets up to 200 waits of 10
        // ms, about two seconds.
        for (int i = 0; view && i < 200 && shownDate.isEmpty(); ++i) {
            QTest::qWait(10);
            const QAbstractItemModel* model = view->model();
            QModelIndex row;
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
                if (model->index(r, 0, view->rootIndex()).data().toString() == QLatin1String("saved.vir"))
                    row = model->index(r, 0, view->rootIndex());
            if (!row.isValid()) continue;
            // Qt's file model has the size in column 1 and the modification date in column 3.
            shownDate = row.siblingAtColumn(3).data().toString();
            shownSize = row.siblingAtColumn(1).data().toString();
            const QFontMetrics fm(view->font());
            dateRoom = view->header()->sectionSize(3) - fm.horizontalAdvance(shownDate);
            sizeRoom = view->header()->sectionSize(1) - fm.horizontalAdvance(shownSize);
        }
        // Reached even when the view or the row was not found: the box closes, openFileName
        // returns an empty name, and the test fails on its expectations instead of hanging.
        box->reject();
    });
    poll.start();
    platform::QtDialogs dialogs;
    EXPECT_TRUE(dialogs.openFileName(QString(), tmp.path(), QStringLiteral("Rifornimenti salvati (*.vir)")).isEmpty());
    EXPECT_EQ(shownDate, italianDate);
    EXPECT_EQ(shownSize, QLocale().formattedDataSize(2500));
    EXPECT_GE(dateRoom, 8);
    EXPECT_GE(sizeRoom, 8);

    platform::useQtLanguage(QLocale::c());
}
