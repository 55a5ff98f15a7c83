/*
 * Checks, on real windows, that the frame's position and size survive a close and a reopening
 * through four text entries in the settings file. A typical case seeds the store, opens the frame
 * through the launcher's button, reads or changes its placement, closes it through its menu action
 * and compares what the store then holds. The order matters: entries have to be in place before
 * the frame opens, and a save can be checked only after it has closed. The cases share one store
 * file and the two default form instances, so both are reset around each case. The last case runs
 * the built program as a separate process instead and drives it with xdotool.
 */
#include "ProgramRun.h"
#include "StoreFiles.h"
#include "TestMain.h"

#include "Application.h"
#include "ScriptedPageEngine.h"
#include "frmBrowserMain.h"
#include "frmQorvik.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <map>
#include <optional>

// The frame's placement in the per-user store: what the frame reads when it
// opens and writes when it closes. Every case runs on a store that
// tests/support/with-display placed in a temporary folder. Placements are
// multiples of 15 twips, whole pixels at 96 DPI, so they compare exactly.
namespace {

using Entries = std::map<QString, QString>;

// A frame's outer rectangle in twips, window decorations included, since the cases compare
// pixels() with the window's frameGeometry().
struct Placement {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;

    bool operator==(const Placement &) const = default;
    // At 15 twips to the pixel, {1500, 1200, 9000, 6000} gives QRect(100, 80, 600, 400). The cast
    // drops a fraction towards zero, so a placement meant for this comparison should stay a
    // multiple of 15.
    QRect pixels() const { return QRect(int(left / 15), int(top / 15), int(width / 15), int(height / 15)); }
};

const Placement stored = {1500, 1200, 9000, 6000};
const Entries storedEntries = {
    {"MainLeft", "1500"}, {"MainTop", "1200"}, {"MainWidth", "9000"}, {"MainHeight", "6000"}};
// Differs from the stored placement in all four values, so a save or restore that misses one
// property shows up in a comparison. In pixels it is 200, 150, 500, 350.
const Placement moved = {3000, 2250, 7500, 5250};
const Entries movedEntries = {
    {"MainLeft", "3000"}, {"MainTop", "2250"}, {"MainWidth", "7500"}, {"MainHeight", "5250"}};

// Upper limit in milliseconds for one wait. The QTRY macros poll and go on as soon as their
// condition holds, so a generous value costs time only when a case fails.
constexpr int timeout = 20000;

QString storeFolder()
{
    return QFileInfo(storeFile()).path();
}

// Everything the store holds, by key within [Settings]; a key elsewhere
// keeps its group in its name, so that it shows up in a comparison.
Entries readStore()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Plenvar", "Plenvar");
    Entries entries;
    for (const QString &key : settings.allKeys()) {
        // "Settings/" is nine characters long, so "Settings/MainLeft" becomes "MainLeft".
        const QString name = key.startsWith("Settings/") ? key.mid(9) : key;
        entries[name] = settings.value(key).toString();
    }
    return entries;
}

void writeStore(const Entries &entries)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Plenvar", "Plenvar");
    // Clearing first makes the store hold exactly the given entries, so a key left out of the map
    // is truly absent.
    settings.clear();
    for (const auto &[key, value] : entries)
        settings.setValue("Settings/" + key, value);
    // Forces the write now, so that the status below reflects it and the file can be read straight
    // afterwards.
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file and an empty one compare
    // equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

frmBrowserMain &frame()
{
    return forms::defaultInstance<frmBrowserMain>();
}

frmQorvik &launcher()
{
    return forms::defaultInstance<frmQorvik>();
}

Placement placementOf(frmBrowserMain &form)
{
    // While the frame is maximised these properties still give the placement it would return to;
    // the cases rely on this when they compare right after openFrame().
    return {form.left(), form.top(), form.width(), form.height()};
}

void setPlacement(frmBrowserMain &form, const Placement &placement)
{
    form.setLeft(placement.left);
    form.setTop(placement.top);
    form.setWidth(placement.width);
    form.setHeight(placement.height);
}

// Counts top-level windows of every kind, so a message box raised by a bad entry or a failed save
// would change the result.
QList<QWidget *> visibleWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            windows << widget;
    }
    return windows;
}

// Exposed means the window system has put the window on screen. Margins stay null until the window
// manager has added its decorations, and before that frameGeometry() would not yet include them.
bool isSettled(QWidget *window)
{
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()
        && !window->windowHandle()->frameMargins().isNull();
}

// "&Register" in the launcher, as the user opens the frame; the launcher is
// shown first, as it always is in the program.
void openFrame()
{
    // The launcher stays loaded between openings within one case, so only the first call shows it
    // and waits for it.
    if (!launcher().isLoaded()) {
        launcher().Show();
        QTRY_VERIFY_WITH_TIMEOUT(isSettled(launcher().window()), timeout);
    }
    auto *registerButton = launcher().window()->findChild<QPushButton *>("cmdRegister");
    QVERIFY(registerButton);
    QTest::mouseClick(registerButton, Qt::LeftButton);
    QVERIFY(frame().isLoaded());
    // The frame opens maximised, so waiting for that state keeps a later restore or move from
    // racing with the window manager.
    QTRY_VERIFY_WITH_TIMEOUT(isSettled(frame().window()) && frame().window()->isMaximized(), timeout);
}

// "&Back" in the frame.
void closeFrame()
{
    QAction *back = frame().window()->findChild<QAction *>("mnuBack");
    QVERIFY(back);
    back->trigger();
    // Checked without waiting: the unload, and with it any save, has to be finished when trigger()
    // returns. Callers read the store right after this.
    QVERIFY(!frame().isLoaded());
}

// Needed before a case moves the frame or compares its on-screen geometry, because openFrame()
// leaves it maximised.
void restoreFrame()
{
    frame().setWindowState(forms::WindowState::Normal);
    QTRY_VERIFY_WITH_TIMEOUT(!frame().window()->isMaximized() && isSettled(frame().window()), timeout);
}

// The placement with an empty store, which is what the frame keeps for an
// entry it cannot use.
Placement placementWithoutStore()
{
    // Removed at both ends: first so that no entry influences the opening, then because closing
    // the frame writes the placement just measured. The caller starts again with no store.
    removeStore();
    openFrame();
    const Placement placement = placementOf(frame());
    closeFrame();
    removeStore();
    return placement;
}

QString textOf(float twips)
{
    // Nine significant digits are enough to tell any two single precision values apart.
    // QString::number() ignores the default locale, so the separator is a point even in the German
    // case.
    return QString::number(double(twips), 'g', 9);
}

QString describe(const Placement &placement)
{
    return QString("left %1 top %2 width %3 height %4")
        .arg(textOf(placement.left), textOf(placement.top), textOf(placement.width), textOf(placement.height));
}

} // namespace

namespace QTest {
// Lets QCOMPARE print both placements when they differ. QtTest releases the returned text with
// delete[], hence the qstrdup() copy.
template <>
char *toString(const Placement &placement)
{
    return qstrdup(describe(placement).toUtf8());
}
template <>
char *toString(const Entries &entries)
{
    QStringList parts;
    for (const auto &[key, value] : entries)
        parts << key + "=\"" + value + "\"";
    return qstrdup(parts.join(", ").toUtf8());
}
} // namespace QTest

// QtTest runs the private slots as cases in the order declared, with init() before and cleanup()
// after each one, data rows included. A slot ending in _data supplies the rows for the case of the
// same name.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyStoreKeepsLoadPlacementAndWritesNothingBeforeUnload();
    void normalCloseIsRestoredExactlyAfterBackAndRegister();
    void maximisedCloseWritesNormalPlacement();
    void minimisedCloseWritesNothing();
    void negativePositionKeepsItsSign();
    void unusableEntryLeavesItsProperty_data();
    void unusableEntryLeavesItsProperty();
    void unwritableStoreStillClosesFrame();
    void failedSaveKeepsEarlierEntries();
    void commaLocaleWritesAndReadsPointText();
    void newProcessRestoresWhatLastCloseWrote();

private:
    ScriptedPageEngine engine;
    // Takes the default locale in force when the test object is built, so that cleanup() can put
    // it back after a case has changed it.
    QLocale originalLocale;
};

void SettingsTest::initTestCase()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!config.isEmpty(), "run under tests/support/with-display");
    // The cases delete and overwrite the store, so the run stops here unless the configuration
    // folder lies below the temporary folder. The added slash keeps out a sibling whose name
    // merely begins the same way, such as /tmpdata beside /tmp.
    QVERIFY2(QDir::cleanPath(config).startsWith(QDir::tempPath() + "/"), qPrintable(config));
    QCOMPARE(storeFile(), QDir::cleanPath(config) + "/Plenvar/Plenvar.conf");
}

void SettingsTest::init()
{
    removeStore();
}

void SettingsTest::cleanup()
{
    // The frame goes before the launcher that opened it. An exception from one unload is swallowed
    // so that the other form, the locale and the store are still dealt with.
    for (forms::Form *form : {static_cast<forms::Form *>(&frame()), static_cast<forms::Form *>(&launcher())}) {
        try {
            form->Unload();
        } catch (const std::exception &) {
        }
    }
    QLocale::setDefault(originalLocale);
    // Has to follow the unloading, since a frame still open at the end of a case can write its
    // placement as it closes.
    removeStore();
}

void SettingsTest::emptyStoreKeepsLoadPlacementAndWritesNothingBeforeUnload()
{
    openFrame();
    QVERIFY(!QFile::exists(storeFile()));

    // As the frame's stored description has it: a client area of 401 x 333
    // pixels below the menu bar, status bar included, its window centred on
    // the screen.
    const auto *frameWindow = qobject_cast<QMainWindow *>(frame().window());
    QVERIFY(frameWindow && frameWindow->menuWidget());
    // The menu bar lies inside the window but outside the client area, and its height depends on
    // style and font, so it is measured. normalGeometry() is used because the frame is maximised
    // at this point.
    QCOMPARE(frameWindow->normalGeometry().size(), QSize(401, 333 + frameWindow->menuWidget()->height()));
    const Placement placement = placementOf(frame());
    // The centre is turned from twips into pixels to match the screen's. One pixel of tolerance
    // below covers the rounding when a window with an odd size is centred.
    const QPointF centre = QRectF(placement.left, placement.top, placement.width, placement.height).center() / 15;
    const QPointF screenCentre = QRectF(QGuiApplication::primaryScreen()->availableGeometry()).center();
    QVERIFY2(qAbs(centre.x() - screenCentre.x()) <= 1 && qAbs(centre.y() - screenCentre.y()) <= 1,
             qPrintable(describe(placement)));

    closeFrame();
    const Entries expected = {{"MainLeft", textOf(placement.left)}, {"MainTop", textOf(placement.top)},
                              {"MainWidth", textOf(placement.width)}, {"MainHeight", textOf(placement.height)}};
    QCOMPARE(readStore(), expected);
}

void SettingsTest::normalCloseIsRestoredExactlyAfterBackAndRegister()
{
    openFrame();
    restoreFrame();
    setPlacement(frame(), stored);
    // The window manager applies a move some time after it is requested, so the on-screen geometry
    // is awaited before the property values are compared.
    QTRY_COMPARE_WITH_TIMEOUT(frame().window()->frameGeometry(), stored.pixels(), timeout);
    QCOMPARE(placementOf(frame()), stored);

    closeFrame();
    QCOMPARE(readStore(), storedEntries);

    openFrame();
    QCOMPARE(placementOf(frame()), stored);
    restoreFrame();
    QTRY_COMPARE_WITH_TIMEOUT(frame().window()->frameGeometry(), stored.pixels(), timeout);
    QCOMPARE(placementOf(frame()), stored);
}

void SettingsTest::maximisedCloseWritesNormalPlacement()
{
    // First half: opening and closing without leaving the maximised state must give back the same
    // entries, not the size of the screen.
    writeStore(storedEntries);
    openFrame();
    QCOMPARE(placementOf(frame()), stored);
    closeFrame();
    QCOMPARE(readStore(), storedEntries);

    // The placement restored beneath the maximised state is the one the frame
    // takes when the user restores it, and a move while normal is what a
    // later maximised close writes.
    openFrame();
    restoreFrame();
    QTRY_COMPARE_WITH_TIMEOUT(frame().window()->frameGeometry(), stored.pixels(), timeout);
    setPlacement(frame(), moved);
    QTRY_COMPARE_WITH_TIMEOUT(frame().window()->frameGeometry(), moved.pixels(), timeout);
    frame().setWindowState(forms::WindowState::Maximized);
    QTRY_VERIFY_WITH_TIMEOUT(frame().window()->isMaximized() && isSettled(frame().window()), timeout);
    QCOMPARE(placementOf(frame()), moved);
    closeFrame();
    QCOMPARE(readStore(), movedEntries);
}

void SettingsTest::minimisedCloseWritesNothing()
{
    writeStore(storedEntries);
    // Raw bytes are kept rather than entries, so even a save that only reordered or reformatted
    // the file would be noticed.
    const QByteArray before = fileBytes(storeFile());
    openFrame();
    restoreFrame();
    setPlacement(frame(), moved);
    QTRY_COMPARE_WITH_TIMEOUT(frame().window()->frameGeometry(), moved.pixels(), timeout);
    frame().setWindowState(forms::WindowState::Minimized);
    QTRY_COMPARE_WITH_TIMEOUT(frame().windowState(), forms::WindowState::Minimized, timeout);

    closeFrame();
    QCOMPARE(fileBytes(storeFile()), before);

    // The move made before minimising was not saved, so the frame comes back at the stored
    // placement.
    openFrame();
    QCOMPARE(placementOf(frame()), stored);
}

void SettingsTest::negativePositionKeepsItsSign()
{
    writeStore({{"MainLeft", "-300"}, {"MainTop", "-150"}, {"MainWidth", "9000"}, {"MainHeight", "6000"}});
    openFrame();
    const Placement partlyOffScreen = {-300, -150, 9000, 6000};
    QCOMPARE(placementOf(frame()), partlyOffScreen);
    restoreFrame();
    // -300 and -150 twips are -20 and -10 pixels; 9000 by 6000 twips are 600 by 400. The window
    // manager must leave the frame partly off screen for this to hold.
    QTRY_COMPARE_WITH_TIMEOUT(frame().window()->frameGeometry(), QRect(-20, -10, 600, 400), timeout);
    closeFrame();
    QCOMPARE(readStore(),
             Entries({{"MainLeft", "-300"}, {"MainTop", "-150"}, {"MainWidth", "9000"}, {"MainHeight", "6000"}}));
}

void SettingsTest::unusableEntryLeavesItsProperty_data()
{
    QTest::addColumn<QString>("key");
    // An optional keeps two cases apart: no value means the key is missing from the store, while
    // an empty string means the key is there with empty text.
    QTest::addColumn<std::optional<QString>>("text");

    QTest::newRow("height absent") << "MainHeight" << std::optional<QString>();
    QTest::newRow("left absent") << "MainLeft" << std::optional<QString>();
    QTest::newRow("letters") << "MainLeft" << std::optional<QString>("abc");
    QTest::newRow("empty") << "MainTop" << std::optional<QString>("");
    QTest::newRow("nan") << "MainWidth" << std::optional<QString>("nan");
    QTest::newRow("inf") << "MainHeight" << std::optional<QString>("inf");
    QTest::newRow("-inf") << "MainLeft" << std::optional<QString>("-inf");
    // The largest single precision value is about 3.4e38, so this text is a valid number that does
    // not fit a float.
    QTest::newRow("beyond single precision") << "MainWidth" << std::optional<QString>("1e39");
    QTest::newRow("trailing letters") << "MainTop" << std::optional<QString>("12abc");
    QTest::newRow("zero width") << "MainWidth" << std::optional<QString>("0");
    QTest::newRow("negative height") << "MainHeight" << std::optional<QString>("-1500");
    // 600000 twips are 40000 pixels, more than the 32767 that X11's signed 16-bit coordinates can
    // hold. The next row does the same on the negative side.
    QTest::newRow("width beyond the window system") << "MainWidth" << std::optional<QString>("600000");
    QTest::newRow("left beyond the window system") << "MainLeft" << std::optional<QString>("-600000");
}

void SettingsTest::unusableEntryLeavesItsProperty()
{
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, text);
    // Has to come before writeStore(), because measuring the default placement removes the store.
    const Placement unstored = placementWithoutStore();

    Entries entries = storedEntries;
    if (text)
        entries[key] = *text;
    else
        entries.erase(key);
    writeStore(entries);

    openFrame();
    // Launcher and frame only: an unusable entry must not bring up a message.
    QCOMPARE(visibleWindows().size(), 2);
    Placement expected = stored;
    // Picks the one property that should fall back. With MainTop set to "12abc", left, width and
    // height are expected as 1500, 9000 and 6000, and only top comes from the opening without a
    // store. A key not named here would select height.
    float Placement::*property = key == "MainLeft" ? &Placement::left
                               : key == "MainTop"  ? &Placement::top
                               : key == "MainWidth" ? &Placement::width
                                                    : &Placement::height;
    expected.*property = unstored.*property;
    QCOMPARE(placementOf(frame()), expected);

    // The close puts the frame's own value in place of the unusable one.
    closeFrame();
    Entries written = storedEntries;
    written[key] = textOf(unstored.*property);
    QCOMPARE(readStore(), written);
}

void SettingsTest::unwritableStoreStillClosesFrame()
{
    const Placement unstored = placementWithoutStore();
    // A file where the store's folder should be: not even root can write it.
    QFile blocker(storeFolder());
    // Opening for writing fails if a folder still stands at this path, so this also confirms that
    // the store's folder is gone.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder\n");
    blocker.close();

    openFrame();
    QCOMPARE(placementOf(frame()), unstored);
    closeFrame();
    // Only the launcher may remain, so a failed save must neither keep the frame on screen nor
    // leave an error box behind.
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(), QList<QWidget *>({launcher().window()}), timeout);
    QCOMPARE(fileBytes(storeFolder()), QByteArray("not a folder\n"));

    // The program goes on: the frame opens again.
    openFrame();
    QCOMPARE(visibleWindows().size(), 2);
}

void SettingsTest::failedSaveKeepsEarlierEntries()
{
    writeStore(storedEntries);
    const QByteArray before = fileBytes(storeFile());
    // The entries are written first because nothing can be saved once the folder is locked. Where
    // locking is not supported the case is skipped, since the save would simply succeed.
    if (!setImmutable(storeFolder(), true))
        QSKIP("this file system cannot make the store's folder unwritable");

    openFrame();
    QCOMPARE(placementOf(frame()), stored);
    restoreFrame();
    setPlacement(frame(), moved);
    QTRY_COMPARE_WITH_TIMEOUT(frame().window()->frameGeometry(), moved.pixels(), timeout);
    closeFrame();
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(), QList<QWidget *>({launcher().window()}), timeout);
    QCOMPARE(fileBytes(storeFile()), before);

    // Neither the next opening in this run nor a store that can be written
    // again sees anything of the save that failed.
    openFrame();
    QCOMPARE(placementOf(frame()), stored);
    // QSettings objects on the same file share their data within a process, so values left over
    // from the failed save could surface now or be written once the folder is open again. Entries
    // are read first and bytes second to catch both.
    QVERIFY(setImmutable(storeFolder(), false));
    QCOMPARE(readStore(), storedEntries);
    QCOMPARE(fileBytes(storeFile()), before);
}

void SettingsTest::commaLocaleWritesAndReadsPointText()
{
    // German writes a decimal comma, so number conversion that followed the default locale would
    // show up in reading or writing. cleanup() restores the locale.
    QLocale::setDefault(QLocale(QLocale::German));
    // 9001.5 twips are 600.1 pixels: read with "." as the separator, the
    // frame becomes 600 pixels wide.
    writeStore({{"MainLeft", "1500"}, {"MainTop", "1200"}, {"MainWidth", "9001.5"}, {"MainHeight", "6000"}});
    openFrame();
    QCOMPARE(placementOf(frame()), stored);
    closeFrame();
    QCOMPARE(readStore(), storedEntries);
}

void SettingsTest::newProcessRestoresWhatLastCloseWrote()
{
    // The program gets a configuration folder of its own, apart from the store used by the other
    // cases.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    {
        // The inner scope ends this object before the program starts, and its destructor writes
        // the entries to disk.
        QSettings settings(config.filePath("Plenvar/Plenvar.conf"), QSettings::IniFormat);
        for (const auto &[key, value] : storedEntries)
            settings.setValue("Settings/" + key, value);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    // No host resolves, so the registration page fails at once and alike on
    // every machine.
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", R"(--host-resolver-rules="MAP * ~NOTFOUND")");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(config.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString(PLENVAR_PROGRAM_DIR) + "/plenvar", {});
    QVERIFY(program.waitForStarted(timeout));
    // A failed check returns from the case early; this guard then ends the program so that it does
    // not outlive the test. After a normal exit it does nothing.
    auto endProgram = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(timeout);
        }
    });

    // runTool repeats a run of xdotool that dies of an X error, as one does
    // when the frame's window goes away while it walks them.
    auto tool = [](const QStringList &arguments) { return runTool("xdotool", arguments); };
    // Gives the ids of the program's visible windows, one per output line. Filtering by process id
    // keeps other windows on the display out.
    auto windows = [&] {
        return tool({"search", "--onlyvisible", "--pid", QString::number(program.processId())})
            .split('\n', Qt::SkipEmptyParts);
    };
    // Waits until the window is active before sending the key, which goes to whichever window has
    // the focus.
    auto typeInto = [&](const QString &window, const QString &keys) {
        tool({"windowactivate", "--sync", window});
        tool({"key", "--clearmodifiers", keys});
    };

    QString title;
    QVERIFY(QTest::qWaitFor([&] {
        const QStringList shown = windows();
        // Assigned on each poll, so when the wait succeeds it holds the launcher's id from the
        // very search that found exactly one window.
        title = shown.value(0);
        return shown.size() == 1;
    }, programTimeout));
    typeInto(title, "alt+r");
    // The window that is not the launcher, or an empty string while there is none. It is looked up
    // afresh on each call because the frame appears only some time after the key press.
    auto frameWindow = [&] {
        for (const QString &window : windows()) {
            if (window != title)
                return window;
        }
        return QString();
    };
    // Back only once the page window has shown its page, so that the frame
    // has been through all of its opening.
    const QRegularExpression pageCaption(R"(^Plenvar - \[(?!Working\.\.\.\]$|Document \d+\]$).+\]$)");
    // A caption such as "Plenvar - [Working...]" or "Plenvar - [Document 1]" keeps the wait going;
    // any other non-empty text in the brackets ends it. The output is trimmed because the pattern
    // is anchored at both ends.
    QVERIFY(QTest::qWaitFor(
        [&] { return pageCaption.match(tool({"getwindowname", frameWindow()}).trimmed()).hasMatch(); },
        programTimeout));
    typeInto(frameWindow(), "alt+b");
    // Waits until the launcher is the only window left, so that the file is read after the frame
    // has closed.
    QVERIFY(QTest::qWaitFor([&] { return windows() == QStringList({title}); }, programTimeout));

    QSettings settings(config.filePath("Plenvar/Plenvar.conf"), QSettings::IniFormat);
    Entries written;
    for (const QString &key : settings.allKeys())
        written[key.startsWith("Settings/") ? key.mid(9) : key] = settings.value(key).toString();
    QCOMPARE(written, storedEntries);

    // Ends the program the way a user would, so the exit code also shows that it shut down
    // normally after the save.
    typeInto(title, "alt+q");
    QVERIFY(program.waitForFinished(programTimeout));
    QCOMPARE(program.exitCode(), 0);
}

PLENVAR_TEST_MAIN(SettingsTest)

#include "SettingsTest.moc"
