/*
 * Entry point: answers command-line requests that need no running application, then sets up Qt for
 * a tray utility and hands start-up to AppDelegate, which builds the panel through the factory
 * given here.
 */
#include "appdelegate.h"
#include "appinfo.h"
#include "commandline.h"
#include "loginitem.h"
#include "menubarview.h"
#include "sleepmonitor.h"
#include "translations.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    // When the command line is answered without starting the application, its status is the
    // process's exit code.
    if (const std::optional<int> status = CommandLine::answerBeforeStart(argc, argv))
        return *status;
    QApplication app(argc, argv);
    AppInfo::apply();
    installTranslations(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("app.lumarel.Lumarel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lumarel/lumarel.svg")));
    // A tray utility: closing the welcome window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate::Options options;
    // Called once during start-up; the PopoverWindow takes ownership of the returned panel.
    options.makePanel = [] {
        MenuBarView::Options panelOptions;
        panelOptions.loginItem = makeLoginItem(AppInfo::launchPath());
        panelOptions.followCameras = true;
        panelOptions.sleepMonitor = makeSleepMonitor();
        panelOptions.createModelsLater = true;
        return new MenuBarView(std::move(panelOptions));
    };
    AppDelegate delegate(std::move(options));
    // Start-up runs from the event loop once exec() is under way, not before it.
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
