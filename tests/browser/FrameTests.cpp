/*
 * Checks the browser frame from its first load to its close: menu, status bar, page windows and
 * what happens when no page view can be made. In these tests a click on "&Register" stores the
 * address as the frame's tag and loads the frame if needed, while a page window opens only when
 * the frame becomes the active window. Tests therefore switch to the launcher and back to get
 * another page, and call letEventsSettle() before checking that nothing more has opened.
 */
#include "BrowserTest.h"

#include "Application.h"

#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmDocument.h"
#include "frmQorvik.h"

#include <QAction>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTime>

namespace {

QLabel *statusPanel(QStatusBar *bar, int number)
{
    // %1 becomes the panel number, counted from 1, so panel 3, the clock, is "sbStatusBar.panel3".
    return bar->findChild<QLabel *>(QString("sbStatusBar.panel%1").arg(number));
}

} // namespace

void BrowserTest::firstRegisterShowsFrameWithMenuAndStatusBar()
{
    QVERIFY(showLauncher());
    clickRegister();
    // Checked without waiting: the click itself loads the frame, while its showing and activation
    // may take turns of the event loop.
    QVERIFY(frame().isLoaded());

    auto *window = qobject_cast<QMainWindow *>(frame().window());
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(window->isMaximized());
    QCOMPARE(frame().windowState(), forms::WindowState::Maximized);
    QTRY_COMPARE(window->frameGeometry(), window->screen()->availableGeometry());
    QCOMPARE(frame().caption(), QString("Plenvar"));

    const QList<QAction *> menu = window->menuBar()->actions();
    QCOMPARE(menu.size(), 1);
    QAction *back = menu.front();
    QCOMPARE(back->objectName(), QString("mnuBack"));
    QCOMPARE(back->text(), QString("&Back"));
    // Back is a plain command in the menu bar, with no submenu or check mark; Alt+B comes from the
    // & in its text, not from a shortcut.
    QVERIFY(!back->menu());
    QVERIFY(back->isEnabled());
    QVERIFY(back->isVisible());
    QVERIFY(!back->isCheckable());
    QVERIFY(back->shortcut().isEmpty());

    auto *area = window->findChild<QMdiArea *>();
    QVERIFY(area);
    QCOMPARE(area->background().color(), QGuiApplication::palette().color(QPalette::Dark));

    auto *bar = window->findChild<QStatusBar *>("sbStatusBar");
    QVERIFY(bar);
    QCOMPARE(window->statusBar(), bar);
    // The layout may settle after the window shows, so this first comparison waits and the ones
    // after it need not.
    QTRY_COMPARE(bar->geometry().bottom(), window->rect().bottom());
    QCOMPARE(bar->width(), window->width());
    QCOMPARE(bar->height(), 18); // 270 twips
    QLabel *text = statusPanel(bar, 1);
    QLabel *date = statusPanel(bar, 2);
    QLabel *time = statusPanel(bar, 3);
    QVERIFY(text && date && time);
    QCOMPARE(text->text(), QString("Status"));
    // Compared again at each try, so a minute or a day that turns during the
    // test does not fail it.
    QTRY_COMPARE(date->text(), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    QTRY_COMPARE(time->text(), forms::StatusBar::clockText(QLocale::system(), QTime::currentTime()));
    QVERIFY(text->geometry().right() < date->geometry().left());
    QVERIFY(date->geometry().right() < time->geometry().left());
    for (QLabel *panel : {text, date, time})
        QVERIFY2(panel->width() >= 96, qPrintable(panel->objectName())); // 1440 twips

    QTRY_COMPARE(documentWindows().size(), size_t(1));
    frmDocument &document = *documentWindows().front();
    QCOMPARE(document.caption(), expectedDocumentCaption());
    QVERIFY(area->subWindowList().contains(document.window()));
    QVERIFY(document.window()->isVisible());
    QVERIFY(!document.isEnabled());
    QVERIFY(document.window()->findChild<QTextEdit *>("rtfText")->toPlainText().isEmpty());

    // The frame's first activation comes after "&Register" has stored the
    // address, so its first page window loads the registration page.
    QTRY_COMPARE(pageWindows().size(), size_t(1));
    frmBrowser &page = *pageWindows().front();
    QCOMPARE(page.StartingAddress, registrationAddress);
    QCOMPARE(navigationsOf(page), QStringList{registrationAddress});

    QVERIFY(launcher().isLoaded());
    QVERIFY(launcher().window()->isVisible());
}

void BrowserTest::resizingFrameChangesOnlyTheSpringPanel()
{
    QVERIFY(registerAndWaitForFirstPage());
    QWidget *window = frame().window();
    auto *bar = window->findChild<QStatusBar *>("sbStatusBar");
    QLabel *text = statusPanel(bar, 1);
    QLabel *date = statusPanel(bar, 2);
    QLabel *time = statusPanel(bar, 3);

    // A maximized window has its size set by the screen, so it leaves that state before the test
    // sizes it.
    window->showNormal();
    QTRY_VERIFY(!window->isMaximized());
    window->resize(900, 700);
    // Widths are read only once the bar has followed; the 900-pixel layout is the baseline for
    // both comparisons below.
    QTRY_COMPARE(bar->width(), 900);
    const int textWidth = text->width();
    const int dateWidth = date->width();
    const int timeWidth = time->width();

    window->resize(700, 700);
    // The bar is 900 - 700 = 200 pixels narrower, and the first panel has to take all of it.
    QTRY_COMPARE(text->width(), textWidth - 200);
    QCOMPARE(date->width(), dateWidth);
    QCOMPARE(time->width(), timeWidth);

    window->resize(1100, 700);
    // Measured against the 900-pixel baseline, not the previous step: 1100 - 900 = 200.
    QTRY_COMPARE(text->width(), textWidth + 200);
    QCOMPARE(date->width(), dateWidth);
    QCOMPARE(time->width(), timeWidth);

    // Narrower than the three panels need: the spring keeps its minimum.
    window->resize(150, 700);
    // The window may not shrink all the way to 150 pixels, so a width below 700 is enough to show
    // that the resize took effect.
    QTRY_VERIFY(bar->width() < 700);
    letEventsSettle();
    QVERIFY(text->width() >= 96);
    QCOMPARE(date->width(), dateWidth);
    QCOMPARE(time->width(), timeWidth);
}

void BrowserTest::statusBarClockKeepsCurrent()
{
    QVERIFY(registerAndWaitForFirstPage());
    QLabel *time = statusPanel(frame().window()->findChild<QStatusBar *>("sbStatusBar"), 3);
    const QLocale locale = QLocale::system();
    const auto timeNow = [&locale] { return forms::StatusBar::clockText(locale, QTime::currentTime()); };
    QVERIFY(!timeNow().isEmpty());
    const QString shown = time->text();
    // Waits for the expected text to change from what the panel showed; 65 seconds cover a full
    // minute and a little more.
    QTRY_VERIFY_WITH_TIMEOUT(timeNow() != shown, 65000);
    QTRY_COMPARE(time->text(), timeNow());
}

void BrowserTest::registerWhileLoadedOnlyStoresTag()
{
    QVERIFY(registerAndWaitForFirstPage());
    // A different tag makes it visible that the click below stores the registration address again.
    frame().setTag("http://127.0.0.1:9/not-the-registration-page");
    QVERIFY(activate(launcher().window()));
    letEventsSettle();
    QCOMPARE(pageWindows().size(), size_t(1));

    clickRegister();
    QCOMPARE(frame().tag(), registrationAddress);
    // Gives an unwanted page window time to appear; checking at once would prove little.
    letEventsSettle();
    QCOMPARE(pageWindows().size(), size_t(1));
    QCOMPARE(documentWindows().size(), size_t(1));
    QVERIFY(launcher().window()->isActiveWindow());
    QVERIFY(!frame().window()->isActiveWindow());

    QVERIFY(activate(frame().window()));
    QTRY_COMPARE(pageWindows().size(), size_t(2));
    QCOMPARE(pageWindows().back()->StartingAddress, registrationAddress);
}

void BrowserTest::eachActivationOpensOnePageWindowAtTag()
{
    QVERIFY(registerAndWaitForFirstPage());
    // The page window that the activation shows does not activate the frame again.
    letEventsSettle();
    QCOMPARE(pageWindows().size(), size_t(1));
    frmBrowser *first = pageWindows().front();

    // The frame must lose the activation before it can gain it again.
    QVERIFY(activate(launcher().window()));
    QVERIFY(activate(frame().window()));
    QTRY_COMPARE(pageWindows().size(), size_t(2));
    letEventsSettle();
    QCOMPARE(pageWindows().size(), size_t(2));
    frmBrowser *second = pageWindows().back();
    QCOMPARE(second->StartingAddress, registrationAddress);
    QCOMPARE(navigationsOf(*second), QStringList{registrationAddress});

    // Outer spaces, an escape and a comma show that the tag reaches the page view unchanged,
    // neither trimmed nor decoded.
    const QString later = "  http://127.0.0.1:9/a%20b?x=1,2  ";
    frame().setTag(later);
    QVERIFY(activate(launcher().window()));
    QVERIFY(activate(frame().window()));
    QTRY_COMPARE(pageWindows().size(), size_t(3));
    frmBrowser *third = pageWindows().back();
    QCOMPARE(third->StartingAddress, later);
    QCOMPARE(navigationsOf(*third), QStringList{later});

    // Earlier windows stay open with what they loaded; the newest lies on top.
    QCOMPARE(pageWindows().front(), first);
    QCOMPARE(first->StartingAddress, registrationAddress);
    QCOMPARE(navigationsOf(*first), QStringList{registrationAddress});
    QCOMPARE(navigationsOf(*second), QStringList{registrationAddress});
    QCOMPARE(frame().window()->findChild<QMdiArea *>()->activeSubWindow(), third->window());
}

void BrowserTest::closingFrameClosesAllItsWindows_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("launcherOpen");
    // Rows with the launcher open expect it to survive; those with it closed expect the program to
    // end with the frame.
    QTest::newRow("Back item") << "menu" << true;
    QTest::newRow("Alt+B") << "alt+b" << true;
    QTest::newRow("close command") << "close" << true;
    QTest::newRow("Back item, launcher closed") << "menu" << false;
    QTest::newRow("close command, launcher closed") << "close" << false;
}

void BrowserTest::closingFrameClosesAllItsWindows()
{
    QFETCH(QString, command);
    QFETCH(bool, launcherOpen);

    QVERIFY(registerAndWaitForFirstPage());
    openDocumentWindow();
    // QPointer turns null when its widget is deleted, so the end of the test can tell a deleted
    // window from a hidden one.
    std::vector<QPointer<QWidget>> windows{frame().window()};
    for (frmBrowser *page : pageWindows())
        windows.emplace_back(page->window());
    for (frmDocument *document : documentWindows())
        windows.emplace_back(document->window());
    // One frame, one page window and two documents, the frame's own and the one opened above: 1 +
    // 1 + 2 = 4.
    QCOMPARE(windows.size(), size_t(4));
    if (!launcherOpen)
        launcher().Unload();

    if (command == "menu") {
        frame().mnuBack.action()->trigger();
    } else if (command == "alt+b") {
        QVERIFY(frame().window()->isActiveWindow());
        QTest::keyClick(frame().window(), Qt::Key_B, Qt::AltModifier);
    } else {
        frame().window()->close();
    }

    QTRY_VERIFY(!frame().isLoaded());
    QVERIFY(pageWindows().empty());
    QVERIFY(documentWindows().empty());
    for (const QPointer<QWidget> &window : windows)
        QTRY_VERIFY(window.isNull());
    QCOMPARE(launcher().isLoaded(), launcherOpen);
    // The application ends once the last form is gone, so with the launcher still loaded it has
    // not.
    QCOMPARE(forms::app().hasEnded(), !launcherOpen);
    if (launcherOpen)
        QVERIFY(launcher().window()->isVisible());
}

void BrowserTest::registerAfterCloseLoadsFrameAgainWithNextDocument()
{
    QVERIFY(registerAndWaitForFirstPage());
    const QString firstCaption = documentWindows().front()->caption();
    frame().mnuBack.action()->trigger();
    QTRY_VERIFY(!frame().isLoaded());

    QVERIFY(registerAndWaitForFirstPage());
    QWidget *window = frame().window();
    QVERIFY(window->isVisible());
    QVERIFY(window->isMaximized());
    QCOMPARE(frame().caption(), QString("Plenvar"));
    QCOMPARE(frame().tag(), registrationAddress);
    // The frame instance keeps its count across the unload.
    QCOMPARE(documentWindows().size(), size_t(1));
    const QString secondCaption = documentWindows().front()->caption();
    QCOMPARE(secondCaption, expectedDocumentCaption());
    // mid(9) skips "Document ", nine characters with the space, so "Document 4" gives 4 and the
    // next caption must end in 5.
    QCOMPARE(secondCaption, "Document " + QString::number(firstCaption.mid(9).toInt() + 1));
    QCOMPARE(pageWindows().front()->StartingAddress, registrationAddress);
    // A second load must build the menu afresh rather than add another Back to it.
    QCOMPARE(frame().window()->findChild<QMenuBar *>()->actions().size(), 1);
}

void BrowserTest::refusedPageViewsLeaveFrameAndLauncherWorking()
{
    // Set before the frame is loaded, so that its very first activation already fails to get a
    // page view.
    engine_.refuseViews = true;
    StandardErrorCapture standardError;

    QVERIFY(showLauncher());
    clickRegister();
    QVERIFY(frame().isLoaded());
    QTRY_VERIFY(frame().window()->isActiveWindow());
    // The activation whose page window cannot be made is one line on
    // standard error, and nothing else.
    QTRY_COMPARE(standardError.lineCount(), 1);
    QVERIFY(pageWindows().empty());
    QCOMPARE(documentWindows().size(), size_t(1));
    QCOMPARE(documentWindows().front()->caption(), expectedDocumentCaption());
    QVERIFY(frame().window()->isVisible());

    QVERIFY(activate(launcher().window()));
    // This click only stores the tag, since the frame is loaded; the next line of output comes
    // with the activation that follows.
    clickRegister();
    QCOMPARE(frame().tag(), registrationAddress);
    QVERIFY(activate(frame().window()));
    QTRY_COMPARE(standardError.lineCount(), 2);
    // A second try would write its line late, so the count is compared again after things settle.
    letEventsSettle();
    QCOMPARE(standardError.lineCount(), 2);
    QVERIFY(pageWindows().empty());

    // Once the engine gives views again, the next activation opens a page.
    engine_.refuseViews = false;
    QVERIFY(activate(launcher().window()));
    QVERIFY(activate(frame().window()));
    QTRY_COMPARE(pageWindows().size(), size_t(1));
    QCOMPARE(pageWindows().front()->StartingAddress, registrationAddress);

    frame().mnuBack.action()->trigger();
    QTRY_VERIFY(!frame().isLoaded());
    QVERIFY(launcher().isLoaded());
    QVERIFY(launcherButton("cmdRegister")->isEnabled());
    // Still two: neither the page that opened nor the close wrote anything.
    QCOMPARE(standardError.lineCount(), 2);
}
