/*
 * Runs page windows of the application against a scripted page control and checks caption, page
 * timer and control size. init loads the frame and waits for the page window it opens; a test uses
 * that one or opens more with openPage. It then sets busy, location or failing on the view and
 * lets timer ticks or sent notifications carry them into the caption, while a CaptionHistory keeps
 * the steps between. The view has to be set up before the event loop runs again, or the first tick
 * sees its old state. cleanup unloads the frame, so the next test starts with no form loaded.
 */
#include "Application.h"
#include "FormsTesting.h"
#include "ScriptedPageEngine.h"
#include "TestMain.h"
#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmQorvik.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// The caption a tick writes while the control is busy, compared with its dots.
const QString working = "Working...";

// Lets the event loop run through many intervals of the page timer, so that
// a tick which is due would have come.
void letTicksRun()
{
    QTimer probe;
    // The same interval that the tests expect of the page timer, so 20 beats take about 100 ms and
    // a running page timer ticks many times meanwhile.
    probe.setInterval(5);
    QSignalSpy beats(&probe, &QTimer::timeout);
    probe.start();
    // Ends at the 20th beat; the 20 seconds are only a limit for a slow machine. Running out of
    // time is not reported here, so the caller's own checks decide.
    const bool ran = QTest::qWaitFor([&beats] { return beats.count() >= 20; }, 20000);
    Q_UNUSED(ran);
}

// The captions a window has taken, in order, from the moment this is made.
class CaptionHistory {
public:
    // The spy hears only titles set after this point, so a test makes the history before the
    // change it wants to see.
    explicit CaptionHistory(frmBrowser &page) : spy_(page.window(), &QWidget::windowTitleChanged) {}

    QStringList captions() const
    {
        QStringList captions;
        // Each record of the spy is the argument list of one signal, and the new title is its
        // first argument.
        for (const QList<QVariant> &arguments : spy_)
            captions << arguments.front().toString();
        return captions;
    }

private:
    QSignalSpy spy_;
};

// Any text but "DownloadComplete" sends the navigate notification, so a further kind of row needs
// a branch of its own here.
void sendNotification(ScriptedPageView &view, const QString &notification)
{
    if (notification == "DownloadComplete")
        view.sendDownloadComplete();
    else
        view.sendNavigateComplete();
}

void addNotificationRows()
{
    QTest::addColumn<QString>("notification");
    QTest::newRow("DownloadComplete") << "DownloadComplete";
    QTest::newRow("NavigateComplete2") << "NavigateComplete2";
}

} // namespace

// The caption of a page window and its timer, following a scripted page
// control whose busy state and location name the tests set.
class CaptionsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and once more for each data row,
    // so every row has a freshly loaded frame.
    void init();
    void cleanup();

    void startAddressDecidesTimerAndNavigation_data();
    void startAddressDecidesTimerAndNavigation();
    void pageWithoutAddressStaysEmptyUntilNotified();
    void ticksShowWorkingWhileBusyThenLocationName();
    void firstTickNotBusyShowsLocationAtOnce_data();
    void firstTickNotBusyShowsLocationAtOnce();
    void notificationWhileBusyLastsUntilNextTick_data();
    void notificationWhileBusyLastsUntilNextTick();
    void notificationBeforeFirstTick_data();
    void notificationBeforeFirstTick();
    void afterTimerStopsOnlyNotificationsChangeCaption_data();
    void afterTimerStopsOnlyNotificationsChangeCaption();
    void twoWindowsKeepSeparateCaptions();
    void failingControlStopsTimerAndKeepsCaption_data();
    void failingControlStopsTimerAndKeepsCaption();
    void controlFillsClientArea_data();
    void controlFillsClientArea();

private:
    // Owns neither object: both references hold only until the window is unloaded, at the latest
    // in cleanup.
    struct Page {
        frmBrowser &form;
        ScriptedPageView &view;
    };

    static frmBrowserMain &frame() { return forms::defaultInstance<frmBrowserMain>(); }
    // A page window made as the frame's Activate handler makes one. When
    // this returns the window is loaded and no tick has come yet.
    Page openPage(const QString &address);
    ScriptedPageView *viewOf(frmBrowser &page);
    static std::vector<frmBrowser *> pageWindows();

    // One test object serves the whole run, so this engine exists before the first init loads the
    // frame and outlasts every window the tests open.
    ScriptedPageEngine engine_;
};

void CaptionsTest::init()
{
    // Loading the frame shows it, and its first activation opens a page
    // window at its empty Tag; tests open theirs once that has come.
    frame().Load();
    QTRY_COMPARE_WITH_TIMEOUT(pageWindows().size(), size_t(1), 10000);
    // Gives a second page window time to turn up, so that the count below shows there is exactly
    // one and not merely a first one.
    letTicksRun();
    QCOMPARE(pageWindows().size(), size_t(1));
}

void CaptionsTest::cleanup()
{
    frame().Unload();
    // The page windows have to go with the frame; one still loaded would be counted by the next
    // init.
    QVERIFY(forms::app().loadedForms().empty());
    // Carries out pending deleteLater calls now, so that no widget of this test is still there
    // when the next one begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CaptionsTest::Page CaptionsTest::openPage(const QString &address)
{
    frmBrowser &page = forms::newInstance<frmBrowser>();
    // Has to come before Show: once Show returns, the timer and the navigation have already been
    // decided by this address.
    page.StartingAddress = address;
    page.Show();
    ScriptedPageView *view = viewOf(page);
    Q_ASSERT(view);
    return {page, *view};
}

ScriptedPageView *CaptionsTest::viewOf(frmBrowser &page)
{
    return engine_.viewOf(page.brwWebBrowser.widget());
}

std::vector<frmBrowser *> CaptionsTest::pageWindows()
{
    return loadedFormsOf<frmBrowser>();
}

void CaptionsTest::startAddressDecidesTimerAndNavigation_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("timerOn");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one character") << "x" << true;
    // Only a string of length zero counts as no address; blanks are neither trimmed nor ignored.
    QTest::newRow("blanks only") << "   " << true;
    QTest::newRow("registration page") << registrationAddress << true;
    // The control has to get the address exactly as given, outer blanks included. The doubled
    // backslash is a single one in the string.
    QTest::newRow("untrimmed, with separators") << "  http://127.0.0.1:9/a b?c=1;d=2,3#e\\f  " << true;
}

void CaptionsTest::startAddressDecidesTimerAndNavigation()
{
    QFETCH(QString, address);
    QFETCH(bool, timerOn);

    Page page = openPage(address);
    // The event loop has not run since the window was shown, so no tick can have written a caption
    // yet.
    QCOMPARE(page.form.caption(), QString());
    QCOMPARE(page.form.timTimer.interval(), 5);
    QCOMPARE(page.form.timTimer.isEnabled(), timerOn);
    // For "x" this is one navigation to "x", for the empty address none at all.
    const std::vector<QString> expected = timerOn ? std::vector<QString>{address} : std::vector<QString>{};
    QVERIFY(page.view.navigations == expected);
}

void CaptionsTest::pageWithoutAddressStaysEmptyUntilNotified()
{
    // The page window that the frame's activation opened at its empty Tag.
    frmBrowser &form = *pageWindows().front();
    ScriptedPageView &view = *viewOf(form);
    QCOMPARE(form.StartingAddress, QString());
    CaptionHistory history(form);
    // Makes a stray tick visible: it would write "Working..." into a caption that has to stay
    // empty.
    view.busy = true;
    view.location = "Not yet";

    letTicksRun();
    QVERIFY(!form.timTimer.isEnabled());
    QVERIFY(view.navigations.empty());
    QCOMPARE(form.caption(), QString());
    QCOMPARE(history.captions(), QStringList());

    view.location = "Notified";
    // The control is still busy here, yet the notification shows the location name: it does not
    // look at the busy state.
    view.sendDownloadComplete();
    QCOMPARE(form.caption(), QString("Notified"));
    letTicksRun();
    QVERIFY(!form.timTimer.isEnabled());
    QCOMPARE(history.captions(), QStringList{"Notified"});

    // An empty location name is taken like any other and clears the caption.
    view.location.clear();
    view.sendNavigateComplete();
    QCOMPARE(form.caption(), QString());
}

void CaptionsTest::ticksShowWorkingWhileBusyThenLocationName()
{
    Page page = openPage("http://127.0.0.1:9/slow");
    CaptionHistory history(page.form);
    page.view.busy = true;
    page.view.location = "Slow page";

    QTRY_COMPARE(page.form.caption(), working);
    // Further busy ticks have to leave both the caption and the running timer as they are.
    letTicksRun();
    QCOMPARE(page.form.caption(), working);
    QVERIFY(page.form.timTimer.isEnabled());

    page.view.busy = false;
    // The tick that finds the control idle stops the timer and writes the location name in one go,
    // so the caption can be compared as soon as the timer is off.
    QTRY_VERIFY(!page.form.timTimer.isEnabled());
    QCOMPARE(page.form.caption(), QString("Slow page"));
    // Many busy ticks leave a single entry, as Qt sends no signal when the same non-empty title is
    // set again.
    QCOMPARE(history.captions(), (QStringList{working, "Slow page"}));
}

void CaptionsTest::firstTickNotBusyShowsLocationAtOnce_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("named page") << "Ready";
    // Caption and location are both empty here, so only the stopped timer shows that the tick
    // came.
    QTest::newRow("empty location name") << "";
}

void CaptionsTest::firstTickNotBusyShowsLocationAtOnce()
{
    QFETCH(QString, location);

    Page page = openPage("http://127.0.0.1:9/fast");
    CaptionHistory history(page.form);
    // The busy state is left alone, as the test relies on a new view being idle.
    page.view.location = location;

    QTRY_VERIFY(!page.form.timTimer.isEnabled());
    QCOMPARE(page.form.caption(), location);
    letTicksRun();
    // Writing an empty caption is recorded even though nothing changes.
    QStringList captions = history.captions();
    // A list of two empty captions shrinks to one, while a stray "Working..." would remain and
    // fail the comparison.
    captions.removeDuplicates();
    QCOMPARE(captions, QStringList{location});
}

void CaptionsTest::notificationWhileBusyLastsUntilNextTick_data()
{
    addNotificationRows();
}

void CaptionsTest::notificationWhileBusyLastsUntilNextTick()
{
    QFETCH(QString, notification);

    Page page = openPage("http://127.0.0.1:9/slow");
    page.view.busy = true;
    QTRY_COMPARE(page.form.caption(), working);

    page.view.location = "Half loaded";
    sendNotification(page.view, notification);
    // Compared before the event loop runs again, since the next busy tick puts "Working..." back.
    QCOMPARE(page.form.caption(), QString("Half loaded"));
    QVERIFY(page.form.timTimer.isEnabled());
    QTRY_COMPARE(page.form.caption(), working);
    QVERIFY(page.form.timTimer.isEnabled());
}

void CaptionsTest::notificationBeforeFirstTick_data()
{
    QTest::addColumn<QString>("notification");
    QTest::addColumn<bool>("busy");
    QTest::newRow("DownloadComplete, then busy") << "DownloadComplete" << true;
    QTest::newRow("DownloadComplete, then done") << "DownloadComplete" << false;
    QTest::newRow("NavigateComplete2, then busy") << "NavigateComplete2" << true;
    QTest::newRow("NavigateComplete2, then done") << "NavigateComplete2" << false;
}

void CaptionsTest::notificationBeforeFirstTick()
{
    QFETCH(QString, notification);
    QFETCH(bool, busy);

    Page page = openPage("http://127.0.0.1:9/early");
    CaptionHistory history(page.form);
    page.view.busy = busy;
    page.view.location = "Early";
    sendNotification(page.view, notification);
    QCOMPARE(page.form.caption(), QString("Early"));

    // The second name tells the two writers apart: "Early" can only come from the notification,
    // "Later" only from a tick.
    page.view.location = "Later";
    if (busy) {
        QTRY_COMPARE(page.form.caption(), working);
        QVERIFY(page.form.timTimer.isEnabled());
        QCOMPARE(history.captions(), (QStringList{"Early", working}));
    } else {
        QTRY_VERIFY(!page.form.timTimer.isEnabled());
        QCOMPARE(page.form.caption(), QString("Later"));
        QCOMPARE(history.captions(), (QStringList{"Early", "Later"}));
    }
}

void CaptionsTest::afterTimerStopsOnlyNotificationsChangeCaption_data()
{
    addNotificationRows();
}

void CaptionsTest::afterTimerStopsOnlyNotificationsChangeCaption()
{
    QFETCH(QString, notification);

    Page page = openPage("http://127.0.0.1:9/first");
    page.view.location = "First";
    QTRY_VERIFY(!page.form.timTimer.isEnabled());
    QCOMPARE(page.form.caption(), QString("First"));
    // Made after "First" was written, so the list holds only what the notifications bring.
    CaptionHistory history(page.form);

    // A link followed inside the page: busy again, with no tick to see it.
    page.view.busy = true;
    page.view.location = "Second";
    letTicksRun();
    QCOMPARE(page.form.caption(), QString("First"));
    sendNotification(page.view, notification);
    QCOMPARE(page.form.caption(), QString("Second"));
    page.view.busy = false;
    page.view.location = "Third";
    // Idle this time, where the first was sent while busy: both times the location is shown and
    // the timer stays off.
    sendNotification(page.view, notification);
    letTicksRun();

    QVERIFY(!page.form.timTimer.isEnabled());
    QCOMPARE(history.captions(), (QStringList{"Second", "Third"}));
    // The one navigation is that of openPage; the notifications start none.
    QCOMPARE(page.view.navigations.size(), size_t(1));
}

void CaptionsTest::twoWindowsKeepSeparateCaptions()
{
    Page first = openPage("http://127.0.0.1:9/a");
    // Set before the second window opens, so that the first tick of this one finds it busy
    // whenever it comes.
    first.view.busy = true;
    Page second = openPage("http://127.0.0.1:9/b");
    second.view.location = "Page B";

    QTRY_COMPARE(first.form.caption(), working);
    QTRY_COMPARE(second.form.caption(), QString("Page B"));
    QVERIFY(first.form.timTimer.isEnabled());
    QVERIFY(!second.form.timTimer.isEnabled());

    first.view.busy = false;
    first.view.location = "Page A";
    QTRY_VERIFY(!first.form.timTimer.isEnabled());
    QCOMPARE(first.form.caption(), QString("Page A"));
    QCOMPARE(second.form.caption(), QString("Page B"));

    second.view.location = "Page B, second visit";
    // The timer of this window has stopped, so the new name needs a notification to be shown.
    second.view.sendNavigateComplete();
    QCOMPARE(second.form.caption(), QString("Page B, second visit"));
    QCOMPARE(first.form.caption(), QString("Page A"));

    // Page captions never reach the frame's own caption or its status bar.
    QCOMPARE(frame().caption(), QString("Plenvar"));
    QCOMPARE(frame().window()->findChild<QLabel *>("sbStatusBar.panel1")->text(), QString("Status"));
}

void CaptionsTest::failingControlStopsTimerAndKeepsCaption_data()
{
    QTest::addColumn<bool>("busyTicksFirst");
    QTest::newRow("from the first tick") << false;
    QTest::newRow("after busy ticks") << true;
}

void CaptionsTest::failingControlStopsTimerAndKeepsCaption()
{
    QFETCH(bool, busyTicksFirst);

    // Made before the page opens, so that a report from the very first tick is caught as well.
    StandardErrorCapture standardError;
    Page page = openPage("http://127.0.0.1:9/failing");
    if (busyTicksFirst) {
        page.view.busy = true;
        QTRY_COMPARE(page.form.caption(), working);
    }
    // Empty in the first row, "Working..." in the second; the failing tick has to leave either as
    // it was.
    const QString before = page.form.caption();
    page.view.failing = true;

    QTRY_VERIFY(!page.form.timTimer.isEnabled());
    letTicksRun();
    QCOMPARE(page.form.caption(), before);
    // The one tick that failed is reported, and no tick came after it.
    QCOMPARE(standardError.lineCount(), 1);

    // The notifications skip their failing statement silently.
    page.view.sendDownloadComplete();
    page.view.sendNavigateComplete();
    QCOMPARE(page.form.caption(), before);
    QCOMPARE(standardError.lineCount(), 1);

    page.view.failing = false;
    page.view.location = "Recovered";
    // The failure ends the timer for good, but a later notification reads the control again.
    page.view.sendNavigateComplete();
    QCOMPARE(page.form.caption(), QString("Recovered"));
    letTicksRun();
    QVERIFY(!page.form.timTimer.isEnabled());
}

void CaptionsTest::controlFillsClientArea_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("400 x 300 pixels") << QSize(400, 300);
    QTest::newRow("1 x 1 pixel") << QSize(1, 1);
    QTest::newRow("zero width") << QSize(0, 120);
    QTest::newRow("zero height") << QSize(150, 0);
    QTest::newRow("zero size") << QSize(0, 0);
}

void CaptionsTest::controlFillsClientArea()
{
    QFETCH(QSize, client);

    // With an empty address there is no timer and no navigation to disturb the sizes.
    Page page = openPage("");
    QWidget *control = page.form.brwWebBrowser.widget();
    QWidget *clientArea = page.form.clientWidget();
    // Checks the same fact by the widget's geometry and by the form's own measures, which have to
    // agree.
    const auto fillsClientArea = [&] {
        return control->geometry() == clientArea->rect()
               && page.form.brwWebBrowser.width() == page.form.scaleWidth()
               && page.form.brwWebBrowser.height() == page.form.scaleHeight()
               && page.form.brwWebBrowser.left() == 0 && page.form.brwWebBrowser.top() == 0;
    };
    QVERIFY(page.form.window()->isMaximized());
    // Wider than the widest row, so each row is a real change and the same test further down
    // proves that the window was maximised again.
    QVERIFY(clientArea->width() > 400);
    QVERIFY(fillsClientArea());

    auto *window = qobject_cast<QMdiSubWindow *>(page.form.window());
    window->showNormal();
    QTRY_VERIFY(!window->isMaximized());
    // resize takes the outer size, so the border around the client area is added. If a window of
    // 410 x 340 has a client area of 400 x 310, a client of 1 x 1 needs 11 x 31.
    window->resize(client + (window->size() - clientArea->size()));
    QTRY_COMPARE(clientArea->size(), client);
    QVERIFY(fillsClientArea());
    QCOMPARE(control->size(), client);

    window->showMaximized();
    QTRY_VERIFY(clientArea->width() > 400);
    QVERIFY(fillsClientArea());

    // The frame made smaller takes the maximised page window with it.
    const QSize before = clientArea->size();
    // Taken out of any maximised state first, so that the resize below sets the size.
    frame().window()->showNormal();
    frame().window()->resize(600, 450);
    // The page window follows in later events, so both a changed size and the new limit are waited
    // for.
    QTRY_VERIFY(clientArea->size() != before && clientArea->width() <= 600);
    QVERIFY(fillsClientArea());
}

PLENVAR_TEST_MAIN(CaptionsTest)
#include "CaptionsTest.moc"
