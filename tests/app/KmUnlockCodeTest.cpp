// The kilometre unlock code from the main window's button, with the multiplier set by hand in the settings file.
#include "Printing.h"
#include "RunningProgram.h"

#include <gtest/gtest.h>

#include <optional>

// Each case starts a fresh program with multiplier 7, queues one answer for the input box, clicks
// the button and then checks the dialogs and the log. A usable number gives a second dialog with
// the code, while a cancelled or unusable one ends after the prompt.
TEST(KmUnlockCode, TheCodeComesFromTheTypedCodeTheCustomerCodeAndTheSetMultiplier) {
    const struct Case {
        const char* name;
        const char* customer;
        std::optional<QString> typed;  // none: the box is cancelled
        const char* shown;             // the code given, empty: nothing shown
    } cases[] = {
        {"typed code", "42", QString("123456"), "20573"},  // 123456 / 42 = 2939, times 7
        {"typed zero", "42", QString("0"), ""},
        {"cancelled", "42", std::nullopt, ""},
        {"not a number", "42", QString("12a456"), ""},
        {"below the customer code", "5012", QString("5011"), ""},
        {"no customer code", "0", QString("123456"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        p.start("MoltiplicatoreSbloccoKm=7\r\n");
        p.ctx.state().machineCode = QString::fromLatin1(c.customer);
        // Drops whatever the start showed, so that index 0 below is the prompt of this click.
        p.t.dialogs.clear();
        // The answer is queued before the click, because the box opens while the click is being
        // handled.
        if (c.typed) p.t.dialogs.type(*c.typed);
        else p.t.dialogs.cancel();
        p.click("SpeedButtonSbloccoKmErrati");

        const auto& shown = p.t.dialogs.shown();
        // Guards the indexing below; a failure here leaves the whole test, so later cases do not
        // run.
        ASSERT_GE(shown.size(), 1);
        EXPECT_EQ(shown[0].text, p.ctx.messages().text(545) + p.ctx.state().editionName);
        EXPECT_EQ(shown[0].caption, p.ctx.messages().text(544));
        const QByteArray log = p.t.tmp.exists("VIREO.LOG") ? p.t.tmp.read("VIREO.LOG") : QByteArray();
        if (*c.shown) {
            ASSERT_EQ(shown.size(), 2);
            EXPECT_EQ(shown[1].text, p.ctx.messages().text(546) + c.shown);
            // The log must hold the message's fixed text, though not the number that follows it on
            // screen.
            EXPECT_TRUE(log.contains(p.ctx.messages().text(546).toLatin1()));
        } else {
            EXPECT_EQ(shown.size(), 1);
        }
        EXPECT_FALSE(log.contains("20573"));  // the code is never logged
    }
}

// The customer code is valid here, so only the missing multiplier can stop the calculation. The
// single dialog must name the settings key to fill in, with no prompt before it.
TEST(KmUnlockCode, WithoutAMultiplierTheButtonSaysSoAndComputesNothing) {
    support::RunningProgram p;
    p.start();
    p.ctx.state().machineCode = "42";
    p.t.dialogs.clear();
    p.click("BitBtnCodiceSblocco");
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_TRUE(p.t.dialogs.shown()[0].text.contains("MoltiplicatoreSbloccoKm")) << p.t.dialogs.shown()[0].text.toStdString();
}
