/*
 * Drives the launcher with simulated clicks and key presses, and checks its layout, drawing and
 * focus order as well as what its buttons do to the launcher, the frame window and the running
 * program. Both windows are reached through their default instances, which makes them state shared
 * by all tests, so cleanup unloads whatever a test left loaded. Each test shows the launcher and
 * waits until it is active before it sends input or measures anything. Page windows opened by the
 * frame run on a scripted engine, whose list of views tells where they navigated. Activation and
 * the destruction of windows come through the event loop, so those checks wait and retry.
 */
#include "CapturedStandardError.h"
#include "FormsTesting.h"
#include "ScriptedPageEngine.h"
#include "TestMain.h"

#include "Application.h"
#include "frmBrowserMain.h"
#include "frmQorvik.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

// Window managers take their time; nothing here measures it.
constexpr int windowTimeout = 15000;

// Put together here from its parts, so that comparing it with registrationAddress checks that
// constant against something other than itself.
const QString expectedAddress = QString("http://") + PLENVAR_REGISTRATION_HOST + "/RegisterTovlin.htm";

const QStringList buttonNames = {"cmdPlay", "cmdRegister", "cmdQuit"};

// Looking the form up does not load it: tests call isLoaded() through this after an unload and
// expect false.
frmQorvik &launcher()
{
    return forms::defaultInstance<frmQorvik>();
}

frmBrowserMain &frame()
{
    return forms::defaultInstance<frmBrowserMain>();
}

// Searches all descendants of the launcher's window by object name, and gives null when no button
// has that name.
QPushButton *button(const QString &name)
{
    return launcher().window()->findChild<QPushButton *>(name);
}

// Shows the launcher and waits until the window manager has made it the
// active window, where its access keys work.
bool showLauncher()
{
    launcher().Show();
    QWidget *window = launcher().window();
    // qWaitFor runs the event loop between checks, which lets the activation arrive. After 15000
    // ms it gives false, and the callers fail through QVERIFY.
    return QTest::qWaitFor([window] { return window->isActiveWindow(); }, windowTimeout);
}

// Page windows sit in the same area as documents, so the title has to tell them apart: "Document
// 1" counts, a page's title or address does not.
int documentWindows(frmBrowserMain &frame)
{
    const QList<QMdiSubWindow *> windows = frame.window()->findChild<QMdiArea *>()->subWindowList();
    return int(std::ranges::count_if(
        windows, [](QMdiSubWindow *window) { return window->windowTitle().startsWith("Document"); }));
}

} // namespace

// Qt Test runs the slots in the order they are declared here, so a new test belongs below
// centredOnTheScreenAtFirstShow.
class LauncherTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    // First: the launcher is the first window of a program, when the frame
    // margins that the window manager will add are not yet known.
    void centredOnTheScreenAtFirstShow();

    void clientAreaAndCaption();
    void buttonLayout_data();
    void buttonLayout();
    void focusStartsOnPlayAndTabGoesPlayRegisterQuit();
    void pictureDrawnAtItsOwnSizeFromTheTopLeft();
    void resizingMovesNothing();
    void windowIconIsTheProgramIcon();

    void quitClosesTheLauncherAndEndsTheProgram();
    void playWithoutTheGameClosesTheLauncherAndShowsNothing();
    void registerHandsTheAddressToTheFrameAndStaysOpen();
    void registerWhileTheFrameIsOpenDoesNotLoadItAgain();
    void registerAfterTheFrameClosedLoadsItAgain();
    void closingTheLauncherAfterRegisterLeavesTheFrameOpen_data();
    void closingTheLauncherAfterRegisterLeavesTheFrameOpen();
    void accessKeysChooseTheButtons_data();
    void accessKeysChooseTheButtons();

private:
    // Every activation of the frame opens a page window.
    ScriptedPageEngine engine_;
};

// Runs after each test and each data row, failed ones too, so a test that stops halfway does not
// leave its windows to the next.
void LauncherTest::cleanup()
{
    unloadEveryLoadedForm();
}

void LauncherTest::centredOnTheScreenAtFirstShow()
{
    QVERIFY(showLauncher());
    QWidget *window = launcher().window();
    // The window manager's frame comes after the window is mapped.
    QTRY_VERIFY_WITH_TIMEOUT(window->frameGeometry() != window->geometry(), windowTimeout);

    // QRectF keeps half pixels that QRect::center() would drop: a width of 639 from 0 has its
    // centre at 319.5, not 319.
    const QPointF screenCentre = QRectF(window->screen()->availableGeometry()).center();
    // The lambda is called inside the macro, so each retry reads the frame's position afresh. Up
    // to 2 pixels off is accepted on each axis: with the screen's centre at 640, a frame 641 wide
    // passes at x = 320 (640.5) and fails at x = 323 (643.5).
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            const QPointF offset = QRectF(window->frameGeometry()).center() - screenCentre;
            return std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 2;
        }(),
        qPrintable(QString("frame %1,%2 %3x%4, available %5x%6")
                       .arg(window->frameGeometry().x())
                       .arg(window->frameGeometry().y())
                       .arg(window->frameGeometry().width())
                       .arg(window->frameGeometry().height())
                       .arg(window->screen()->availableGeometry().width())
                       .arg(window->screen()->availableGeometry().height())),
        windowTimeout);
}

void LauncherTest::clientAreaAndCaption()
{
    QVERIFY(showLauncher());
    QCOMPARE(launcher().caption(), "Plenvar");
    QCOMPARE(launcher().window()->windowTitle(), "Plenvar");
    QCOMPARE(launcher().window()->size(), QSize(639, 479));
    // The scale is in twips, 15 to the pixel: 639 x 15 = 9585 and 479 x 15 = 7185.
    QCOMPARE(launcher().scaleWidth(), 9585.0f);
    QCOMPARE(launcher().scaleHeight(), 7185.0f);
    QCOMPARE(launcher().windowState(), forms::WindowState::Normal);
}

void LauncherTest::buttonLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QRect>("pixels");
    // The pixels are the twips divided by 15; for Register, 6000 / 15 = 400, 6480 / 15 = 432, 1815
    // / 15 = 121 and 615 / 15 = 41. The space at the end of "&Play " is part of the expected
    // caption.
    QTest::newRow("Play") << "cmdPlay" << "&Play " << QRect(4320, 6480, 1575, 615) << QRect(288, 432, 105, 41);
    QTest::newRow("Register") << "cmdRegister" << "&Register" << QRect(6000, 6480, 1815, 615)
                              << QRect(400, 432, 121, 41);
    QTest::newRow("Quit") << "cmdQuit" << "&Quit" << QRect(7920, 6480, 1575, 615) << QRect(528, 432, 105, 41);
}

void LauncherTest::buttonLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QFETCH(QRect, pixels);
    QVERIFY(showLauncher());
    // The control comes from the form's member and the widget from a search by name; comparing
    // them below shows that both lead to the same button. A new row needs its own case here, or it
    // would be checked against cmdQuit.
    forms::CommandButton &control = name == "cmdPlay"       ? launcher().cmdPlay
                                    : name == "cmdRegister" ? launcher().cmdRegister
                                                            : launcher().cmdQuit;
    QPushButton *widget = button(name);
    QVERIFY(widget);
    QCOMPARE(control.widget(), widget);
    QCOMPARE(widget->parentWidget(), launcher().clientWidget());

    QCOMPARE(widget->text(), caption);
    QCOMPARE(control.caption(), caption);
    QCOMPARE(widget->geometry(), pixels);
    QCOMPARE(QRectF(control.left(), control.top(), control.width(), control.height()), QRectF(twips));

    const QFont font = widget->font();
    // QFont reports the family that was asked for, so this holds even where the system draws with
    // a substitute.
    QCOMPARE(font.family(), "MS Sans Serif");
    QCOMPARE(font.pointSizeF(), 13.5);
    QCOMPARE(font.weight(), QFont::Bold);
    QVERIFY(!font.italic());
    QVERIFY(!font.underline());
    QVERIFY(!font.strikeOut());

    QVERIFY(!widget->isDefault());
    QVERIFY(!widget->autoDefault());
    QVERIFY(widget->isEnabled());
    QVERIFY(widget->isVisible());
    // A test of one bit and not of equality, since a policy such as StrongFocus contains TabFocus
    // along with others.
    QVERIFY(widget->focusPolicy() & Qt::TabFocus);
}

void LauncherTest::focusStartsOnPlayAndTabGoesPlayRegisterQuit()
{
    QVERIFY(showLauncher());
    // Focus may arrive after activation, and the key clicks below need a widget that has it.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), button("cmdPlay"), windowTimeout);

    // Each Tab goes to whichever widget has the focus by then, so the steps build on each other.
    // The last one wraps from Quit to Play, and Backtab afterwards wraps the other way.
    for (const char *next : {"cmdRegister", "cmdQuit", "cmdPlay"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(next));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), button("cmdQuit"));
}

void LauncherTest::pictureDrawnAtItsOwnSizeFromTheTopLeft()
{
    // Both images are brought to one format so that their pixel values can be compared directly.
    // The picture is one row taller than the client area, so its bottom row is not shown here.
    const QImage picture = QImage(":/title.bmp").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(639, 480));
    QVERIFY(showLauncher());
    // grab() renders the window and its children into an image, so other windows lying over it on
    // the screen do not matter.
    const QImage shown = launcher().window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(639, 479));

    // Every pixel outside the buttons is the picture's own, so it is neither
    // stretched to the client area nor moved.
    QList<QRect> buttons;
    for (const QString &name : buttonNames)
        buttons << button(name)->geometry();
    int differing = 0;
    QPoint firstDifference;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint point(x, y);
            if (std::ranges::any_of(buttons, [point](const QRect &place) { return place.contains(point); }))
                continue;
            // The count is raised only for a pixel that differs, and its old value is 0 only for
            // the first. With differences at 5,2 and 3,7 the message names 5,2 and a count of 2.
            if (shown.pixel(point) != picture.pixel(point) && differing++ == 0)
                firstDifference = point;
        }
    }
    QVERIFY2(differing == 0, qPrintable(QString("%1 pixels differ, the first at %2,%3")
                                            .arg(differing)
                                            .arg(firstDifference.x())
                                            .arg(firstDifference.y())));
}

void LauncherTest::resizingMovesNothing()
{
    QVERIFY(showLauncher());
    QWidget *window = launcher().window();
    window->resize(800, 600);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(800, 600), windowTimeout);

    QCOMPARE(button("cmdPlay")->geometry(), QRect(288, 432, 105, 41));
    QCOMPARE(button("cmdRegister")->geometry(), QRect(400, 432, 121, 41));
    QCOMPARE(button("cmdQuit")->geometry(), QRect(528, 432, 105, 41));
    const QImage picture(":/title.bmp");
    const QImage shown = window->grab().toImage();
    // The points avoid the buttons, which end at x = 633 and y = 473. Those with y = 479 lie in
    // the picture's last row, which shows only now that the window is taller. QColor ignores the
    // alpha of a QRgb, so the two image formats need not match.
    for (const QPoint point : {QPoint(0, 0), QPoint(638, 0), QPoint(0, 479), QPoint(320, 200), QPoint(638, 479)})
        QCOMPARE(QColor(shown.pixel(point)), QColor(picture.pixel(point)));
}

void LauncherTest::windowIconIsTheProgramIcon()
{
    QVERIFY(showLauncher());
    const QIcon icon = launcher().window()->windowIcon();
    QVERIFY(!icon.isNull());
    // QIcon has no comparison of its own, so the pixels drawn at one size stand for the icons.
    QCOMPARE(icon.pixmap(32, 32).toImage(), QIcon(":/plenvar.ico").pixmap(32, 32).toImage());
}

void LauncherTest::quitClosesTheLauncherAndEndsTheProgram()
{
    QVERIFY(showLauncher());
    // Taken before the click, because this pointer turns null when the widget is destroyed. That
    // happens later than the unload: isLoaded() is false at once, while the window's end is waited
    // for.
    QPointer<QWidget> window = launcher().window();

    QTest::mouseClick(button("cmdQuit"), Qt::LeftButton);

    QVERIFY(!launcher().isLoaded());
    QVERIFY(forms::app().hasEnded());
    QVERIFY(!frame().isLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), windowTimeout);
}

void LauncherTest::playWithoutTheGameClosesTheLauncherAndShowsNothing()
{
    // The outcome below is the one for a missing program, so the test stops here if the file
    // exists.
    QVERIFY(!QFileInfo::exists(QDir(forms::app().path()).filePath("drelk.exe")));
    QVERIFY(showLauncher());
    CapturedStandardError captured;

    QTest::mouseClick(button("cmdPlay"), Qt::LeftButton);

    QVERIFY(!launcher().isLoaded());
    QVERIFY(forms::app().hasEnded());
    QVERIFY(!dialogShown());
    QCOMPARE(captured.lines(), QStringList());
}

void LauncherTest::registerHandsTheAddressToTheFrameAndStaysOpen()
{
    QCOMPARE(registrationAddress, expectedAddress);
    QVERIFY(showLauncher());
    QVERIFY(!frame().isLoaded());

    QTest::mouseClick(button("cmdRegister"), Qt::LeftButton);

    QVERIFY(frame().isLoaded());
    QCOMPARE(frame().tag(), expectedAddress);
    QVERIFY(launcher().isLoaded());
    QVERIFY(launcher().window()->isVisible());
    QVERIFY(!forms::app().hasEnded());
    // The frame's first activation comes after the address was stored, so
    // its first page window opens the registration page.
    QTRY_VERIFY_WITH_TIMEOUT(!engine_.views.empty(), windowTimeout);
    // Comparing the whole list also rules out a second navigation by the same view.
    QCOMPARE(engine_.views.front()->navigations, std::vector<QString>({expectedAddress}));
}

void LauncherTest::registerWhileTheFrameIsOpenDoesNotLoadItAgain()
{
    QVERIFY(showLauncher());
    QTest::mouseClick(button("cmdRegister"), Qt::LeftButton);
    // Lets the first activation open its page window before the test moves on.
    QTRY_VERIFY_WITH_TIMEOUT(!engine_.views.empty(), windowTimeout);
    QPointer<QWidget> frameWindow = frame().window();
    QCOMPARE(documentWindows(frame()), 1);
    // Without this other value, the tag would still hold the address from the first click, and the
    // check below would pass even if the second click wrote nothing.
    frame().setTag("written elsewhere");

    launcher().window()->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(launcher().window()->isActiveWindow(), windowTimeout);
    QTest::mouseClick(button("cmdRegister"), Qt::LeftButton);

    QCOMPARE(frame().tag(), expectedAddress);
    QCOMPARE(frame().window(), frameWindow.data());
    QCOMPARE(documentWindows(frame()), 1);
    QVERIFY(launcher().isLoaded());
}

void LauncherTest::registerAfterTheFrameClosedLoadsItAgain()
{
    QVERIFY(showLauncher());
    QTest::mouseClick(button("cmdRegister"), Qt::LeftButton);
    QPointer<QWidget> firstFrameWindow = frame().window();
    frame().Unload();
    QVERIFY(!frame().isLoaded());
    QVERIFY(launcher().isLoaded());
    // The old window must be gone before the second click, so the frame shown after it cannot be
    // the first one lingering.
    QTRY_VERIFY_WITH_TIMEOUT(firstFrameWindow.isNull(), windowTimeout);

    QTest::mouseClick(button("cmdRegister"), Qt::LeftButton);

    QVERIFY(frame().isLoaded());
    QVERIFY(frame().window()->isVisible());
    QCOMPARE(frame().tag(), expectedAddress);
    // One document and not two: the reloaded frame starts afresh.
    QCOMPARE(documentWindows(frame()), 1);
    QVERIFY(launcher().isLoaded());
}

void LauncherTest::closingTheLauncherAfterRegisterLeavesTheFrameOpen_data()
{
    QTest::addColumn<QString>("closingButton");
    QTest::newRow("Quit") << "cmdQuit";
    QTest::newRow("Play") << "cmdPlay";
}

void LauncherTest::closingTheLauncherAfterRegisterLeavesTheFrameOpen()
{
    QFETCH(QString, closingButton);
    QVERIFY(showLauncher());
    QTest::mouseClick(button("cmdRegister"), Qt::LeftButton);

    QTest::mouseClick(button(closingButton), Qt::LeftButton);

    QVERIFY(!launcher().isLoaded());
    QVERIFY(frame().isLoaded());
    QVERIFY(frame().window()->isVisible());
    QVERIFY(!forms::app().hasEnded());

    // With the launcher closed, the frame is what keeps the program running, so only its unloading
    // ends it.
    frame().Unload();
    QVERIFY(forms::app().hasEnded());
}

// The letters are the ones after the ampersand in the captions that buttonLayout_data expects.
void LauncherTest::accessKeysChooseTheButtons_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("Alt+P") << Qt::Key_P << "cmdPlay";
    QTest::newRow("Alt+R") << Qt::Key_R << "cmdRegister";
    QTest::newRow("Alt+Q") << Qt::Key_Q << "cmdQuit";
}

void LauncherTest::accessKeysChooseTheButtons()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, chosen);
    QVERIFY(showLauncher());
    // A spy on clicked would miss the clicks that unload the launcher, since
    // unloading cuts the buttons' connections; the press comes before that.
    std::map<QString, std::unique_ptr<QSignalSpy>> presses;
    // Kept by name, since the counts are read after the key, when the launcher and its buttons may
    // be gone. The pointers are there because a spy cannot be copied into the map.
    for (const QString &name : buttonNames)
        presses[name] = std::make_unique<QSignalSpy>(button(name), &QPushButton::pressed);

    QTest::keyClick(launcher().window(), key, Qt::AltModifier);

    // Alt+R, for instance, must give 0 for cmdPlay, 1 for cmdRegister and 0 for cmdQuit.
    for (const QString &name : buttonNames)
        QCOMPARE(presses[name]->count(), name == chosen ? 1 : 0);
    // The access key clicks the button at once.
    if (chosen == "cmdRegister") {
        QTRY_VERIFY_WITH_TIMEOUT(frame().isLoaded(), windowTimeout);
        QCOMPARE(frame().tag(), expectedAddress);
        QVERIFY(launcher().isLoaded());
    } else {
        // Play and Quit share these checks: either one closes the launcher, and with no frame
        // loaded the program ends.
        QTRY_VERIFY_WITH_TIMEOUT(!launcher().isLoaded(), windowTimeout);
        QVERIFY(!frame().isLoaded());
        QVERIFY(forms::app().hasEnded());
    }
}

PLENVAR_TEST_MAIN(LauncherTest)
#include "LauncherTest.moc"
