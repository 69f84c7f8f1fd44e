// The About box, the help topics and the splash's limits.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "ui/engine/control_table.h"
#include "ui/widgets/about_box.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/splash_screen.h"

namespace {
// Finds the help window through the object name of its browser, searching below each top-level
// widget. Returns null when no window holds such a browser.
QTextBrowser* helpBrowser()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* browser = w->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"))) return browser;
    return nullptr;
}
}  // namespace

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void aboutBoxTextsAndClosing()
    {
        QWidget owner;
        owner.resize(800, 600);
        owner.show();
        AboutBox box(&owner);
        QCOMPARE(box.windowTitle(), QStringLiteral("Tarvenoli Professional"));
        QStringList texts;
        // The search is recursive, so labels nested inside frames are collected too. Their order
        // does not matter, as the checks below only ask whether a text is present.
        for (QLabel* label : box.findChildren<QLabel*>()) texts << label->text();
        for (const char* text :
             {"TARVENOLI PROFESSIONAL v. 2.00", "Pattern-based Drums Editor/Sequencer", "for Linux", "Korvane Studios",
              "This is one of several versions of our pattern composing products. For more info see "
              "the help topic: KVN Products."})
            QVERIFY2(texts.contains(QLatin1String(text)), text);
        QVERIFY(!texts.join(' ').contains(QLatin1String("Windows")));
        QVERIFY(platform::controlById(&box, AboutBox::TitleFrameId));

        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // A QDialog closes on Escape by default; this box must stay open and be closed by its OK
        // button.
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(box.isVisible());
        platform::controlById<QPushButton>(&box, AboutBox::OkId)->click();
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    // The products row shows that a page's name cannot be worked out from its keyword, so the help
    // has to look the keyword up.
    void helpOpensContentsAndKeywordTopics_data()
    {
        QTest::addColumn<QString>("keyword");  // empty: the contents
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("heading");
        QTest::newRow("contents") << QString() << "qrc:/help/index.html"
                                  << "Tarvenoli Professional Help";
        QTest::newRow("general") << "General Information"
                                 << "qrc:/help/general_information.html"
                                 << "General information";
        QTest::newRow("products") << "Korvane Studios Products"
                                  << "qrc:/help/kvn_products.html"
                                  << "Korvane Studios products";
    }
    void helpOpensContentsAndKeywordTopics()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, page);
        QFETCH(QString, heading);
        QWidget owner;
        if (keyword.isEmpty())
            showHelpContents(&owner);
        else
            showHelpTopic(&owner, keyword);
        QTextBrowser* browser = helpBrowser();
        QVERIFY(browser);
        QCOMPARE(browser->source().toString(), page);
        QVERIFY(browser->toPlainText().contains(heading));
    }

    // An unknown keyword still opens the help window, and the text shown names the keyword that
    // was asked for.
    void unknownKeywordSaysSo()
    {
        QWidget owner;
        showHelpTopic(&owner, QStringLiteral("Nothing Like It"));
        QTextBrowser* browser = helpBrowser();
        QVERIFY(browser);
        QVERIFY(browser->toPlainText().contains(QLatin1String("Nothing Like It")));
    }

    void everyContentsLinkLeadsToAPage()
    {
        QWidget owner;
        showHelpContents(&owner);
        QTextBrowser* browser = helpBrowser();
        // Taken before the loop, because setSource() replaces the contents page in the same
        // browser.
        const QString html = browser->toHtml();
        const QStringList pages{"getting_started", "patterns", "songs", "drum_kits", "midi_files", "devices"};
        for (const QString& name : pages) {
            QVERIFY2(html.contains(name + ".html"), qPrintable(name));
            browser->setSource(QUrl(QStringLiteral("qrc:/help/%1.html").arg(name)));
            // A page that fails to load leaves little or no text, so a minimum length tells a real
            // page from a dead link.
            QVERIFY2(browser->toPlainText().size() > 200, qPrintable(name));
        }
    }

    void splashLimits()
    {
        // The splash is centred, with half pixels dropped: (800 - 350) / 2 = 225 and (600 - 300) /
        // 2 = 150, while (1281 - 350) / 2 = 465.5 gives 465.
        QCOMPARE(splashPosition({800, 600}, {350, 300}), QPoint(225, 150));
        QCOMPARE(splashPosition({1281, 801}, {350, 300}), QPoint(465, 250));
        // Cleared first, so that a value inherited from the environment cannot be the reason for
        // the two refusals below.
        qunsetenv("TARVENOLI_NO_SPLASH");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!showSplashScreen(nullptr, 0));
        QVERIFY(!showSplashScreen(nullptr, 10));
        // Both refusals must come at once, without waiting for any display time.
        QVERIFY(clock.elapsed() < 500);
        // Set last, because the variable stays in the environment of the process.
        qputenv("TARVENOLI_NO_SPLASH", "1");
        QVERIFY(!showSplashScreen(nullptr, 3));
    }
};

QTEST_MAIN(HelpTest)
#include "widgets_help_test.moc"
