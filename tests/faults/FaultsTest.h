#pragma once

#include "FormsTesting.h"
#include "HttpServer.h"
#include "StoreFiles.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QWidget;
class frmBrowser;
class frmBrowserMain;
class frmQorvik;

// Faults and bad input, from outside the program and from its own windows:
// a game file that cannot start, a store that is damaged or shared, pages
// that fail in every way a server or the engine can make them fail, windows
// closed at awkward moments, and a display that goes away. None of them may
// crash or hang the program, show a message or lose anything.
class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // The built program and its game (GameTests.cpp).
    void playWithGameThatCannotStartEndsQuietly_data();
    void playWithGameThatCannotStartEndsQuietly();
    void playStartsGameThatExitsAtOnceOrLiesDeep_data();
    void playStartsGameThatExitsAtOnceOrLiesDeep();
    void gameThatExitsAtOnceWhileFrameStaysLeavesNoZombie();

    // The settings store (StoreTests.cpp).
    void hostileStoredTextsInAllFourEntries_data();
    void hostileStoredTextsInAllFourEntries();
    void damagedStoreFileIsReplacedBySoundOne_data();
    void damagedStoreFileIsReplacedBySoundOne();
    void damagedStoreThatCannotBeWrittenIsReportedAndKept();
    void storeFileThatIsAFolderStillClosesFrame();
    void storeInFolderThatDoesNotExistYet_data();
    void storeInFolderThatDoesNotExistYet();
    void twoInstancesClosingInTurnLaterSaveWins_data();
    void twoInstancesClosingInTurnLaterSaveWins();

    // Pages from a loopback server and the real engine (PageTests.cpp).
    void pageThatFinishesShowsItsTitle_data();
    void pageThatFinishesShowsItsTitle();
    void refusedConnectionEndsWorking();
    void pageThatNeverFinishesKeepsWorking_data();
    void pageThatNeverFinishesKeepsWorking();
    void killedRendererLeavesWindowAndCaption();

    // The windows at awkward moments (WindowTests.cpp).
    void closingFrameWhilePageLoads_data();
    void closingFrameWhilePageLoads();
    void quitOrPlayWhileFrameLoads_data();
    void quitOrPlayWhileFrameLoads();
    void registerAgainAndAgainWhileFrameLoads();
    void fiftyActivationsOpenFiftyWindowsAndReleaseThem();

    // The display going away (DisplayTests.cpp).
    void displayGoingAwayEndsProgram_data();
    void displayGoingAwayEndsProgram();

private:
    static frmQorvik &launcher();
    static frmBrowserMain &frame();
    static std::vector<frmBrowser *> pageWindows();

    // Shows the launcher and waits until it is the active window.
    [[nodiscard]] static bool showLauncher();
    // Writes the frame's Tag as "&Register" does, with another address: the
    // frame loads and shows, and its first activation opens a page window
    // there. Waits for that window.
    [[nodiscard]] static frmBrowser *openFrameAt(const QString &address);

    HttpServer server_;
};

// What a store holds, by key with its group ("Settings/MainLeft").
using Entries = std::map<QString, QString>;
// The store as a program that starts afresh reads it: from a copy, so that
// nothing this process has cached of the file takes part. Empty when the
// copy does not read as a sound store.
std::optional<Entries> readStoreAfresh(const QString &file);

// The program's windows on screen; a message box would be one more.
int visibleWindowCount();
