#pragma once

#include "FormsTesting.h"
#include "ScriptedPageEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QPushButton;
class frmBrowser;
class frmBrowserMain;
class frmDocument;
class frmQorvik;

// The browser frame and its document windows, driven through the launcher's
// "&Register" as a user drives them, with a scripted page control.
class BrowserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // The frame (FrameTests.cpp) and its document windows (DocumentTests.cpp).
    // The first two run first: they expect "Document 1" and count up to
    // "Document 10".
    void firstRegisterShowsFrameWithMenuAndStatusBar();
    void documentCaptionCountsInPlainDecimal();
    void resizingFrameChangesOnlyTheSpringPanel();
    void statusBarClockKeepsCurrent();
    void registerWhileLoadedOnlyStoresTag();
    void eachActivationOpensOnePageWindowAtTag();
    void closingFrameClosesAllItsWindows_data();
    void closingFrameClosesAllItsWindows();
    void registerAfterCloseLoadsFrameAgainWithNextDocument();
    void refusedPageViewsLeaveFrameAndLauncherWorking();

    void documentWindowIsLaidOutAndCaptionedBeforeItShows();
    void documentResizeKeepsBoxInsideClientArea_data();
    void documentResizeKeepsBoxInsideClientArea();
    void documentWindowIgnoresClicksAndKeys();

private:
    frmQorvik &launcher();
    frmBrowserMain &frame();
    QPushButton *launcherButton(const char *name);

    // Shows the launcher and waits until it is the active window.
    [[nodiscard]] bool showLauncher();
    // Clicks "&Register" with the mouse, as a user does.
    void clickRegister();
    // The launcher is shown and "&Register" clicked; waits until the frame is
    // on screen, active, with its first page window open.
    [[nodiscard]] bool registerAndWaitForFirstPage();
    // Opens one more document window through the frame's own procedure.
    void openDocumentWindow();
    QString expectedDocumentCaption() const;

    std::vector<frmBrowser *> pageWindows() const;
    std::vector<frmDocument *> documentWindows() const;
    ScriptedPageView *viewOf(frmBrowser &page);
    QStringList navigationsOf(frmBrowser &page);

    ScriptedPageEngine engine_;
    // Document windows that the frame has opened in this run; its count
    // survives an unload, so every test continues from the last.
    int documentsOpened_ = 0;
};
