/*
 * Checks how PopoverWindow places and sizes itself and how it behaves in its two modes. The static
 * placement() and popupGeometry() are called with rectangles only, so no screen is needed to test
 * them. The remaining tests build a real window around a panel widget. They show it, type into it,
 * click inside and outside it and switch its mode, then read its visibility, flags and the
 * justClosedByOutsideClick() flag. That flag is set by an outside click or by a loss of focus, and
 * it clears itself after kReopenGuardMs.
 */
#include "popoverwindow.h"

#include <QAccessible>
#include <QLineEdit>
#include <QtTest>

class TestPopoverWindow : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void smallScreensGetALowerPopup_data();
    void smallScreensGetALowerPopup();
    void popoverOpensActiveAndClosesOnOutsideClick();
    void windowModeWithoutTray();
    void theModeChangesInPlace();
    void popoverClosesWhenItLosesTheFocusOrOnEscape();
};

void TestPopoverWindow::placement_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");

    // Both rectangles describe a 1280 x 800 screen with a 24-pixel panel, either at the top
    // (usable from y 24) or at the bottom (usable up to y 775).
    const QRect belowTopPanel(0, 24, 1280, 776);
    const QRect aboveBottomPanel(0, 0, 1280, 776);
    // The icon spans x 600..623, so its QRect centre is 611; half of the 320-wide content is 160,
    // and 611 - 160 gives 451, with the top edge placed on the panel's lower edge at 24.
    QTest::newRow("icon mid-way along a top panel")
        << QRect(600, 0, 24, 24) << QPoint() << belowTopPanel << QPoint(451, 24);
    QTest::newRow("icon at the right end: kept on screen")
        << QRect(1240, 0, 24, 24) << QPoint() << belowTopPanel << QPoint(960, 24);
    QTest::newRow("icon at the left end: kept on screen")
        << QRect(4, 0, 24, 24) << QPoint() << belowTopPanel << QPoint(0, 24);
    // The top is 776 - 700 = 76, so the popup ends where the icon begins; centring would give 1211
    // - 160 = 1051, which is clamped to 1280 - 320 = 960.
    QTest::newRow("bottom panel: above the icon")
        << QRect(1200, 776, 24, 24) << QPoint() << aboveBottomPanel << QPoint(960, 76);
    // With a null anchor the cursor point is used instead: x 1268 would push the popup off the
    // right edge, so it is clamped to 960, and y 12 lies in the top panel, so the top goes to 24.
    QTest::newRow("no icon geometry: at the cursor, below the top panel")
        << QRect() << QPoint(1268, 12) << belowTopPanel << QPoint(960, 24);
    // Centring on x 100 would give -60, which is clamped to 0, and a cursor near the bottom puts
    // the popup above it, at 776 - 700 = 76.
    QTest::newRow("no icon geometry: at the cursor near the bottom")
        << QRect() << QPoint(100, 790) << aboveBottomPanel << QPoint(0, 76);
    // The clamp uses the right edge of the second screen, 1280 + 1920 - 320 = 2880, and not the
    // global origin.
    QTest::newRow("second screen to the right")
        << QRect(3100, 0, 24, 24) << QPoint() << QRect(1280, 24, 1920, 1056) << QPoint(2880, 24);
    // At 600 pixels tall, a 700-pixel popup cannot fit, so the top is pinned to y 0; x is 511 -
    // 160 = 351.
    QTest::newRow("screen lower than the popup: top edge visible")
        << QRect(500, 0, 24, 24) << QPoint() << QRect(0, 0, 1024, 600) << QPoint(351, 0);
}

void TestPopoverWindow::placement()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, cursor);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    QCOMPARE(PopoverWindow::placement(anchor, cursor, available, PopoverWindow::kContentSize), topLeft);
}

void TestPopoverWindow::smallScreensGetALowerPopup_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("room enough: 320 x 700 under the icon")
        << QRect(600, 0, 24, 24) << QRect(0, 24, 1280, 776) << QRect(451, 24, 320, 700);
    // Only 616 pixels remain below the panel, so the height shrinks to 616 while the width stays
    // 320; x is clamped from 1051 to 960.
    QTest::newRow("1280 x 640, top panel: lower, under the icon")
        << QRect(1200, 0, 24, 24) << QRect(0, 24, 1280, 616) << QRect(960, 24, 320, 616);
    // The popup takes the full 676 pixels from y 0; QRect's bottom is then 675, one pixel above
    // the icon's top at 676, which lets the intersects() check pass.
    QTest::newRow("1920 x 1080 at 150 %, bottom panel: lower, above the icon")
        << QRect(1200, 676, 24, 24) << QRect(0, 0, 1280, 676) << QRect(960, 0, 320, 676);
}

void TestPopoverWindow::smallScreensGetALowerPopup()
{
    QFETCH(QRect, anchor);
    QFETCH(QRect, available);
    QFETCH(QRect, geometry);
    // A null cursor means the geometry rests on the anchor alone; the two checks that follow hold
    // on every row, not just the listed size.
    const QRect placed = PopoverWindow::popupGeometry(anchor, QPoint(), available);
    QCOMPARE(placed, geometry);
    QVERIFY(!placed.intersects(anchor));
    QVERIFY(available.contains(placed));
}

void TestPopoverWindow::popoverOpensActiveAndClosesOnOutsideClick()
{
    // The panel starts without a parent; the popover takes it as a child (see panel->window()), so
    // Qt deletes it with the popover.
    auto *panel = new QWidget;
    auto *field = new QLineEdit(panel);
    PopoverWindow popover(panel, PopoverWindow::Mode::Popover);
    QCOMPARE(popover.windowType(), Qt::Tool);
    QVERIFY(popover.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(popover.panel(), panel);
    QCOMPARE(panel->window(), &popover);

    popover.showUnder(QRect());
    QVERIFY(popover.isVisible());
    QCOMPARE(popover.size(), QSize(320, 700));
    // Keys go only to the active window, so the typing below would be lost if activation had not
    // finished.
    QVERIFY(QTest::qWaitForWindowActive(&popover));
    // Typed at once, without a click first, the keys reach the panel.
    QTest::keyClicks(nullptr, "abc"); // to where the keyboard focus is
    QCOMPARE(field->text(), QString("abc"));

    // A screen reader finds it among the application's windows, by name.
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(application);
    // The flag is OR-ed across all children, so one matching window is enough, whatever its place
    // among the application's windows.
    bool listed = false;
    for (int i = 0; i < application->childCount(); ++i) {
        QAccessibleInterface *window = application->child(i);
        listed = listed
            || (window && window->object() == &popover && window->text(QAccessible::Name) == "Lumarel"
                && window->role() == QAccessible::Window);
    }
    QVERIFY(listed);

    // Closed from the icon: the next click may open it at once.
    popover.dismiss();
    QVERIFY(!popover.isVisible());
    // dismiss() counts as a close from the icon, so it must leave the reopen guard unset.
    QVERIFY(!popover.justClosedByOutsideClick());

    // Holding the pointer, it gets the clicks outside its area (X11).
    popover.showUnder(QRect(600, 0, 24, 24));
    QVERIFY(QTest::qWaitForWindowActive(&popover));
    // The point (-20, -20) lies outside the popover's own area; the popover still receives the
    // press because it holds the pointer.
    QTest::mousePress(&popover, Qt::LeftButton, {}, QPoint(-20, -20));
    QVERIFY(!popover.isVisible());
    QVERIFY(popover.justClosedByOutsideClick());
    // The flag clears itself after the guard period; ten times kReopenGuardMs leaves room for a
    // slow timer.
    QTRY_VERIFY_WITH_TIMEOUT(!popover.justClosedByOutsideClick(), PopoverWindow::kReopenGuardMs * 10);

    // A click inside leaves it open, and the panel is still the same one.
    popover.showUnder(QRect());
    // (160, 350) is the centre of the 320 x 700 popover.
    QTest::mouseClick(&popover, Qt::LeftButton, {}, QPoint(160, 350));
    QVERIFY(popover.isVisible());
    QCOMPARE(popover.panel(), panel);
}

void TestPopoverWindow::windowModeWithoutTray()
{
    PopoverWindow window(new QWidget, PopoverWindow::Mode::Window);
    QCOMPARE(window.windowType(), Qt::Window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Lumarel"));
    window.show();
    QCOMPARE(window.size(), QSize(320, 700));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.hide();
    QVERIFY(!window.justClosedByOutsideClick());
}

// A tray comes or goes: the same window, with the same panel, changes kind.
void TestPopoverWindow::theModeChangesInPlace()
{
    auto *panel = new QWidget;
    PopoverWindow window(panel, PopoverWindow::Mode::Window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.setMode(PopoverWindow::Mode::Popover);
    QCOMPARE(window.mode(), PopoverWindow::Mode::Popover);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.justClosedByOutsideClick());
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    window.showUnder(QRect());
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(panel->isVisible());
    // Escape in Popover mode closes the window, which sets up the opposite check after the switch
    // back to Window mode.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());

    window.setMode(PopoverWindow::Mode::Window);
    QCOMPARE(window.windowType(), Qt::Window);
    QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Escape and focus changes leave an ordinary window alone.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    QCOMPARE(window.panel(), panel);
    QCOMPARE(panel->parentWidget(), &window);
}

void TestPopoverWindow::popoverClosesWhenItLosesTheFocusOrOnEscape()
{
    auto *panel = new QWidget;
    auto *field = new QLineEdit(panel);
    PopoverWindow popover(panel, PopoverWindow::Mode::Popover);

    popover.showUnder(QRect(600, 0, 24, 24));
    QVERIFY(QTest::qWaitForWindowActive(&popover));
    QTest::keyClicks(nullptr, "x");
    QCOMPARE(field->text(), QString("x"));

    // A click in another window takes the focus: that is a click outside.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // Deactivation reaches the popover asynchronously, so the test polls; a loss of focus then
    // sets the same flag as a click outside.
    QTRY_VERIFY(!popover.isVisible());
    QVERIFY(popover.justClosedByOutsideClick());

    popover.showUnder(QRect(600, 0, 24, 24));
    QVERIFY(QTest::qWaitForWindowActive(&popover));
    // Escape is sent to the focused field; the popover still closes, and it does not count as an
    // outside click.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!popover.isVisible());
    QVERIFY(!popover.justClosedByOutsideClick());
}

QTEST_MAIN(TestPopoverWindow)
#include "tst_popoverwindow.moc"
