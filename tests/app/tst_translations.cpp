// The panel, the tray menu and the welcome window in the user's language, and
// untouched English where Lumarel has no translation.

#include "appdelegate.h"
#include "instanceregistry.h"
#include "paneltestsupport.h"
#include "splashview.h"
#include "translations.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

// Registration succeeds and no older copies are reported, so launching a delegate in a test has
// nothing to wait for or stop.
class QuietRegistry final : public InstanceRegistry {
public:
    bool registerThisCopy() override { return true; }
    QStringList askOlderCopiesToQuit() override { return {}; }
};

// What a user reads in a widget: its labels' and buttons' texts, its
// accessible names, the tooltips of its labels and its context menus.
QStringList textsOf(const QWidget *widget)
{
    // findChildren() searches recursively and leaves out the widget itself; a label is also a
    // QWidget, so its actions are collected in the third loop as well.
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts << label->text() << label->toolTip() << label->accessibleName();
    for (const QAbstractButton *button : widget->findChildren<QAbstractButton *>())
        texts << button->text() << button->accessibleName();
    for (const QWidget *child : widget->findChildren<QWidget *>())
        for (const QAction *action : child->actions())
            texts << action->text();
    // Unset tooltips and accessible names are empty strings; removing them keeps the failure
    // message short and readable.
    texts.removeAll(QString());
    return texts;
}

QStringList trayEntries()
{
    AppDelegate::Options options;
    // A bare QWidget stands in for the panel, and the tray probe reports a tray, so the status
    // menu is built.
    options.makePanel = [] { return new QWidget; };
    options.registry = std::make_unique<QuietRegistry>();
    options.trayProbe = [] { return true; };
    AppDelegate delegate(std::move(options));
    delegate.applicationDidFinishLaunching();
    QStringList entries;
    // Separators have no text, so they are skipped; the order of the remaining entries is compared
    // exactly.
    for (const QAction *action : delegate.statusMenu()->actions())
        if (!action->isSeparator())
            entries << action->text();
    return entries;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void textsFollowTheLocale_data();
    void textsFollowTheLocale();
};

void TestTranslations::cleanup()
{
    // Each row changes the process-wide default locale and translators, so the next test starts
    // from US English again.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installTranslations(*qApp);
}

void TestTranslations::textsFollowTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("panel");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("tray");
    QTest::addColumn<QString>("getStarted");

    QTest::newRow("German")
        << QLocale(QLocale::German)
        << QStringList{"Lumarel beenden", "Beim Anmelden öffnen", "MODI", "EINSTELLUNGEN", "VOREINSTELLUNGEN",
                       "Helligkeit", "Helligkeit Wert", "Auf Standard zurücksetzen", "Autofokus", "Speichern", "Keine gespeicherten Voreinstellungen"}
        << "Diese Kamera unterstützt keine UVC-Steuerung" << QStringList{"Lumarel öffnen", "Lumarel beenden"}
        << "Los geht’s";
    // A Canadian French locale is expected to get the French catalogue; this row checks fewer
    // strings than the German one.
    QTest::newRow("French")
        << QLocale(QLocale::French, QLocale::Canada)
        << QStringList{"Quitter Lumarel", "Ouvrir à la connexion", "RÉGLAGES", "Luminosité", "Luminosité : valeur", "Rétablir la valeur par défaut", "Enregistrer"}
        << "Cette caméra ne prend pas en charge les réglages UVC" << QStringList{"Ouvrir Lumarel", "Quitter Lumarel"}
        << "Commencer";
    const QStringList english{"Quit Lumarel", "Open at Login", "MODES", "ADJUSTMENTS", "PRESETS", "Brightness",
                              "Auto Focus", "Save", "Reset", "No saved presets"};
    const QStringList englishTray{"Open Lumarel", "Quit Lumarel"};
    const QString englishNotice = QStringLiteral("This camera does not support UVC controls");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << english << englishNotice
                             << englishTray << "Get Started";
    // Japanese has no catalogue, so every text, including the notice and the welcome button, must
    // stay in the untranslated English.
    QTest::newRow("no translation") << QLocale(QLocale::Japanese) << english << englishNotice << englishTray
                                    << "Get Started";
}

void TestTranslations::textsFollowTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, panel);
    QFETCH(QString, notice);
    QFETCH(QStringList, tray);
    QFETCH(QString, getStarted);
    QLocale::setDefault(locale);
    installTranslations(*qApp);

    {
        PanelFixture f;
        // Scripts a camera with one integer slider and one boolean toggle, so that labels such as
        // "Helligkeit" and "Autofokus" appear.
        f.helper.answer("controls", "brightness int min=-64 max=64\nauto_focus bool\n");
        f.helper.answer("export", R"({"brightness":10,"auto_focus":1})");
        f.helper.answer("ranges", R"({"brightness":{"min":-64,"max":64,"default":0}})");
        f.build();
        const QStringList shown = textsOf(f.view.get());
        for (const QString &text : panel)
            QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" not in ") + shown.join(u'|')));
        // The rows keep the catalogue's English, which nothing but the
        // panel's drawing of them may change.
        QCOMPARE(f.view->uvc().sliders().first().label, QStringLiteral("Brightness"));
    }
    {
        PanelFixture f;
        // A capitalised name alone does not count as a control, so the panel shows the no-UVC
        // notice.
        f.helper.answer("controls", "Brightness only\n");
        f.build();
        QCOMPARE(f.named<QLabel>("noticeMessage")->text(), notice);
        // The controller's message stays in English; only the label that shows it is translated.
        QCOMPARE(*f.view->uvc().errorMessage(), QStringLiteral("This camera does not support UVC controls"));
    }
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    QCOMPARE(trayEntries(), tray);
    SplashView splash({}, true);
    QVERIFY2(textsOf(&splash).contains(getStarted), qPrintable(textsOf(&splash).join(u'|')));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
