// What the fields of the program's windows take from a user's keys and pastes: digit fields only digits, and no
// field a line end.
#include "app/windows/SmallDialogs.h"
#include "app/windows/TFormConnessioni.h"
#include "app/windows/Windows.h"
#include "archive/TFormAnagrafica.h"
#include "external/TFormConvertiEsterni.h"
#include "external/TFormEsterni.h"
#include "maintenance/TFormAbbinamento.h"
#include "maintenance/TFormManutenzioni.h"
#include "reports/TFormEditRifo.h"
#include "tanks/TFormCisterne.h"
#include "tanks/TFormStoricoCisterne.h"
#include "tanks/TFormTerminal.h"

#include "FieldInput.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <gtest/gtest.h>

namespace {

// Lets the field table be written as plain literals. Each byte becomes one character, so the names
// must stay within Latin-1.
QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list) out.append(QLatin1String(n));
    return out;
}

}  // namespace

// Every digit field of the windows, typed and pasted into as a user would, whether its panel is up or not.
TEST(FieldInput, EveryDigitFieldTakesOnlyDigitsByKeysAndByPaste) {
    // The program must have started before the table below is built, because the table copies the
    // window pointers out of windows() at that moment.
    support::RunningProgram p;
    p.start();
    auto& w = p.ctx.windows();
    // A digit field is checked only if its name stands here beside its window; nothing in this
    // test searches for fields by itself. A new digit field therefore needs its own entry, and a
    // renamed one a changed entry.
    const struct {
        QWidget* window;
        QStringList fields;
    } windows[] = {
        {w.formComPort,
         names({"MaskEditDalMezzo", "MaskEditAlMezzo", "MaskEditFiltraAutista", "MaskEditStoricoPompa",
                "MaskEditStoricoPompaA", "MaskEditStoricoCommessa", "MaskEditPompacaricoescarico", "MaskEditTotIniziale",
                "MaskEditNumero", "MaskEditCist1Write", "MaskEditCist2Write", "MaskEditSblocco", "MaskEditLimitaCarta",
                "MaskEditLimitaLitri", "MaskEdit800NumPompaWrite", "MaskEdit800NumImpHWrite", "MaskEdit800NumImpLWrite",
                "MaskEdit800SeconRifWrite", "MaskEdit800FineRifWrite", "MaskEdit800Tot", "MaskEdit800Storno",
                "MaskEdit800Apporto", "MaskEdit800LitriErogati", "MaskEdit800LitriVireo", "MaskEditCodiciCasuali",
                "MaskEditPreselezioneWrite", "MaskEditPresPeriodoWrite", "MaskEditImpInt1write", "MaskEditImpInt2write",
                "MaskEditImpDec1write", "MaskEditImpDec2write", "MaskEditNumeroAutomezzoWrite", "MaskEditLitriMaxWrite",
                "MaskEditNumeroAutistaWrite", "MaskEditCodiceAutistaWrite", "MaskEditCodiceMacchinaWrite",
                "MaskEditNumeroCartaWrite", "MaskEditLimitaWrite", "MaskEditCodiceWrite"})},
        {w.formEditRifo, names({"MaskEditData", "MaskEditAutista", "MaskEditKm", "MaskEditLitri",
                                "MaskEditVariaCommessa", "MaskEditAutomezzo"})},
        {w.formEsterni,
         names({"MaskEditMezzo", "MaskEditAutista", "MaskEditKm", "MaskEditLit", "MaskEditDecim", "MaskEditPompa"})},
        {w.formAbbinamento,
         names({"MaskEditKmUltimo", "MaskEditProssimaScadenza", "MaskEditOgniKm", "MaskEditOgniGiorni",
                "MaskEditVecchioContaKm", "MaskEditPercorsiConContaKmRotto", "MaskEditNuovoContaKm", "MaskEditRegistra"})},
        {w.formManutenzioni, names({"MaskEditKmUltimo"})},
        {w.formStoricoCisterne, names({"MaskEditStoricoCisterneCisterna"})},
    };
    for (const auto& c : windows) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        // The helper returns its findings as a list, so comparing with an empty list reports them
        // together in one failure, and the loop still goes on to the next window.
        EXPECT_EQ(support::digitFieldFaults(*c.window, c.fields), QStringList());
    }
}

// Every field a window shows as it opens, a pasted text with line ends in it: none keeps one.
TEST(FieldInput, NoShownFieldKeepsAPastedLineEnd) {
    support::RunningProgram p;
    p.start();
    auto& w = p.ctx.windows();
    // The element type is spelled out because the pointers have different window classes, from
    // which no common type could be deduced.
    for (QWidget* window : std::initializer_list<QWidget*>{
             w.formComPort, w.formEsterni, w.formStoricoCisterne, w.formAnagrafica, w.formManutenzioni,
             w.formAbbinamento, w.formConvertiEsterni, w.formConnessioni, w.formCisterne, w.formInternet, w.formSMS,
             w.formTerminal, w.formVireoCSV, w.formGrigliaCisterne}) {
        SCOPED_TRACE(window->objectName().toStdString());
        // The check covers the fields that are on show, so the window has to be up and laid out
        // before anything is pasted.
        support::showLaidOut(*window);
        EXPECT_EQ(support::pastedLineEndFaults(*window), QStringList());
        // The main window comes first and stays up, while each other window is hidden before the
        // next one opens, so this loop keeps at most two up at once. hide() sends no close event,
        // which keeps the windows' close handling out of this test.
        if (window != w.formComPort) window->hide();
    }
}
