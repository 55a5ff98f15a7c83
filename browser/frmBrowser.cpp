/*
 * Shows a web page in a maximised MDI child and keeps the window's caption in step with it.
 * StartingAddress has to be set before onLoad runs, which turns on a polling timer and then
 * navigates. Each tick asks the browser whether it is busy, until the timer turns itself off; the
 * browser's own events also write the caption.
 */
#include "frmBrowser.h"

#include "Application.h"
#include "Error.h"
#include "frmBrowserMain.h"

namespace {

const forms::FormDescription description = {
    .kind = forms::FormKind::MdiChild,
    .windowState = forms::WindowState::Maximized,
    .clientArea = {.left = 3060, .top = 3345, .width = 7755, .height = 6795},
    .icon = ":/plenvar.ico",
    .showInTaskbar = false,
    .mdiFrame = [] () -> forms::Form & { return forms::defaultInstance<frmBrowserMain>(); },
};

const forms::TimerDescription timer = {.name = "timTimer", .enabled = false, .interval = 5};

const forms::WebBrowserDescription browser = {
    .name = "brwWebBrowser",
    .place = {.left = 0, .top = 0, .width = 11520, .height = 7560},
    .tabIndex = 0,
};

const QString workingCaption = "Working...";

} // namespace

frmBrowser::frmBrowser() : Form(description), timTimer(*this, timer), brwWebBrowser(*this, browser)
{
    timTimer.onTimer = [this] { timTimer_Timer(); };
    brwWebBrowser.onDownloadComplete = [this] { brwWebBrowser_DownloadComplete(); };
    brwWebBrowser.onNavigateComplete2 = [this] { brwWebBrowser_NavigateComplete2(); };
}

void frmBrowser::onLoad()
{
    forms::skipFailures({
        [this] { Show(); },
        [this] { onResize(); },
        [this] {
            // With an empty address neither this step nor the next does anything, so the browser
            // stays without a page and no tick touches the caption.
            if (!StartingAddress.isEmpty())
                timTimer.setEnabled(true);
        },
        [this] {
            if (!StartingAddress.isEmpty())
                brwWebBrowser.navigate(StartingAddress);
        },
    });
}

void frmBrowser::onResize()
{
    forms::skipFailures({
        [this] { brwWebBrowser.setWidth(scaleWidth()); },
        [this] { brwWebBrowser.setHeight(scaleHeight()); },
    });
}

void frmBrowser::timTimer_Timer()
{
    try {
        if (!brwWebBrowser.isBusy()) {
            // The load is over, so polling ends here; later captions come from the browser's
            // events.
            timTimer.setEnabled(false);
            setCaption(brwWebBrowser.locationName());
        } else {
            setCaption(workingCaption);
        }
    } catch (...) {
        // A control that cannot answer would fail again at every tick.
        timTimer.setEnabled(false);
        throw;
    }
}

void frmBrowser::brwWebBrowser_DownloadComplete()
{
    forms::skipFailures({[this] { setCaption(brwWebBrowser.locationName()); }});
}

// While the timer still runs and the browser is busy, the next tick replaces this name with the
// working caption.
void frmBrowser::brwWebBrowser_NavigateComplete2()
{
    forms::skipFailures({[this] { setCaption(brwWebBrowser.locationName()); }});
}
