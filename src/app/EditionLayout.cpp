/*
 * Turns an edition's name and a few settings into a description of the main window: titles plus an
 * ordered list of control changes. No widget is touched here; the result is plain data for the
 * caller to apply. editionLayout picks one branch: the Vireo layout, the cloud box editions
 * (handed to cloudBoxLayout), Tesk, or a fallback for other names. Order matters, because a later
 * entry for the same control overrides an earlier one.
 */
#include "app/EditionLayout.h"

#include "shell/Edition.h"

namespace app {

namespace {

// Each call appends one entry with a single property filled in, so changing a text leaves the
// control's visibility as it was. The list is held by reference and must outlive this object.
class Changes {
public:
    explicit Changes(QList<ControlChange>& list) : m_list(list) {}
    void show(const char* name, bool visible = true) { m_list.append({QString::fromLatin1(name), visible, {}, {}, {}}); }
    void hide(const char* name) { show(name, false); }
    void text(const char* name, const QString& text) { m_list.append({QString::fromLatin1(name), {}, text, {}, {}}); }
    void check(const char* name, bool on) { m_list.append({QString::fromLatin1(name), {}, {}, on, {}}); }
    void move(const char* name, QPoint at) { m_list.append({QString::fromLatin1(name), {}, {}, {}, at}); }

private:
    QList<ControlChange>& m_list;
};

void cloudBoxLayout(const EditionLayoutInputs& in, EditionLayout& l, Changes& c) {
    using namespace shell::edition;
    const QString& e = in.editionName;
    const bool orsa = e == kTarnTq55 || e == kFluvexa;
    l.applicationTitle = QStringLiteral("ZuBoX WinClient");
    c.show("SpeedButtonVirdesk");
    c.text("SpeedButtonVirdesk", in.tagsProgrammerText);
    c.show("SpeedButtonScaricoDaCarta", in.cardButtonsShown);
    // Overrides the plain show of the same button above: with cardButtonsShown false the button
    // ends up hidden, though its text is still set.
    c.show("SpeedButtonVirdesk", in.cardButtonsShown);
    c.hide("Vireo");
    c.show("PanelZuBoX");
    c.show("SpeedButtonModem", in.buttonLan);
    c.hide("SpeedButtonManutenzioni");
    if (orsa) {
        c.show("SpeedButtonOrsaPumpsDownload");
        if (e == kFluvexa) {
            if (in.companionProgramPresent) c.text("SpeedButtonOrsaPumpsDownload", QStringLiteral("Fluvexa Online"));
            l.applicationTitle = QStringLiteral("Fluvexa Client");
        } else {
            c.hide("SpeedButtonTelegram");
            l.applicationTitle = QStringLiteral("TQ55 Windows Client");
        }
        c.hide("SpeedButtonAiuto");
        c.show("SpeedButtonLogFile");
        c.hide("BitBtnCaricoescarico");
    }
    c.hide("SpeedButtonSbloccoKmErrati");
    c.hide("StatusBar");
    c.hide("Tesk");
    l.windowCaption = QStringLiteral("ZuBox WinClient");
    // The version title is derived from the caption, so a branch that replaces the caption has to
    // derive it again, as the ones below do.
    l.programVersionTitle = shell::programVersionTitle(*l.windowCaption);
    for (const char* jobFilter :
         {"MaskEditStoricoCommessa", "Label63", "ComboBoxCommessa", "SpeedButtonModificaListaCommesse"})
        c.hide(jobFilter);
    if (e == kZuboxKdx) {
        l.applicationTitle = QStringLiteral("ZuBoX KDX Client");
        c.show("SpeedButtonKDXinfo");
        l.windowCaption = QStringLiteral("ZuBoX Kedax Fuel Control Client");
        l.programVersionTitle = shell::programVersionTitle(*l.windowCaption);
    }
    if (!orsa) return;
    l.windowCaption = e == kFluvexa ? QStringLiteral("Fluvexa Client") : QStringLiteral("TQ55 Windows Client");
    l.programVersionTitle = shell::programVersionTitle(*l.windowCaption);
    if (e == kTarnTq55) l.wizardOff = true;
    c.hide("MaskEditStoricoCommessa");
    if (e == kFluvexa) {
        c.move("SpeedButtonVeveInfo", QPoint(5, 520));
        c.show("SpeedButtonVeveInfo");
    } else {
        c.hide("SpeedButtonVeveInfo");
    }
    c.show("PanelOrsaPumps");
    if (e == kFluvexa) {
        c.hide("ImagePanelOrsa");
        c.show("ImageFluvexa");
        c.show("ButtonImportaRifEsterni");
        return;
    }
    // kTarnTq55 alone gets this far. With registroSpagna set, the button's visibility is left
    // alone and the filter box is unticked instead.
    if (!in.registroSpagna)
        c.hide("BitBtnMedieVirPass");
    else
        c.check("CheckBoxXfiltro", false);
    c.show("ImagePanelOrsa");
    c.hide("ImageFluvexa");
}

}  // namespace

EditionLayout editionLayout(const EditionLayoutInputs& in) {
    EditionLayout l;
    Changes c(l.controls);
    // Decided before the edition name is looked at; the application title and window caption stay
    // unset.
    if (in.vireoLayout) {
        c.show("Vireo");
        c.hide("Tesk");
        l.programVersionTitle = shell::programVersionTitle(QStringLiteral(" WinVirFree"));
        c.show("ButtonImportaRifEsterni");
        return l;
    }
    l.programVersionTitle = shell::programVersionTitle(in.editionName);
    c.hide("Vireo");
    if (shell::isCloudBoxEdition(in.editionName)) {
        cloudBoxLayout(in, l, c);
    } else if (in.editionName == shell::edition::kTesk) {
        c.show("ButtonImportaRifEsterni");
        l.applicationTitle = QStringLiteral("Tesk WinClient");
        l.windowCaption = l.applicationTitle;
        c.show("SpeedButtonModem", in.buttonLan);
        c.text("SpeedButtonVireoOnLine", QStringLiteral("Tesk on line"));
        c.hide("Vireo");
        c.show("Tesk");
    } else {
        // A name that no branch knows is shown itself, as the text of NoImage.
        c.text("NoImage", in.editionName);
        c.show("NoImage");
    }
    return l;
}

}  // namespace app
