/*
 * Restores the frame's last placement when it loads, opens a numbered document window, and opens a
 * new page window each time the frame is activated. The page's address travels in the frame's tag,
 * which onActivate reads, so the tag has to be set before the frame becomes active. Placement is
 * kept as text in the per-user settings under the application's title, read in onLoad and written
 * back in onUnload.
 */
#include "frmBrowserMain.h"

#include "Application.h"
#include "Conversions.h"
#include "Error.h"
#include "frmBrowser.h"
#include "frmDocument.h"

namespace {

const forms::FormDescription description = {
    .kind = forms::FormKind::MdiFrame,
    .caption = "Plenvar",
    .windowState = forms::WindowState::Maximized,
    .clientArea = {.left = 165, .top = 450, .width = 6015, .height = 4995},
    .startUpPosition = forms::StartUpPosition::CenterOwner,
    .icon = ":/plenvar.ico",
    .backColor = forms::SystemColor::ApplicationWorkspace,
};

// Panel widths are HIMETRIC: 2540 are 1440 twips.
const forms::StatusBarDescription statusBar = {
    .name = "sbStatusBar",
    .height = 270,
    .panels = {
        {.style = forms::PanelStyle::Text, .autoSize = forms::PanelAutoSize::Spring,
         .width = 4974, .minimumWidth = 2540, .text = "Status"},
        {.style = forms::PanelStyle::Date, .autoSize = forms::PanelAutoSize::Contents,
         .width = 2540, .minimumWidth = 2540},
        {.style = forms::PanelStyle::Time, .autoSize = forms::PanelAutoSize::Contents,
         .width = 2540, .minimumWidth = 2540},
    },
};

const forms::MenuItemDescription backItem = {.name = "mnuBack", .caption = "&Back"};

const QString settingsSection = "Settings";

// The stored text of a placement entry, or the current value when there is none.
float storedPlacement(const QString &key, float current)
{
    forms::Application &app = forms::app();
    // The current value goes through text like a stored one, so both cases convert alike; text
    // that is not a number fails here, inside the caller's skipped step.
    return forms::toSingle(app.getSetting(app.title(), settingsSection, key, forms::toText(current)));
}

void savePlacement(const QString &key, float value)
{
    forms::Application &app = forms::app();
    app.saveSetting(app.title(), settingsSection, key, forms::toText(value));
}

} // namespace

frmBrowserMain::frmBrowserMain() : Form(description), sbStatusBar(*this, statusBar), mnuBack(*this, backItem)
{
    mnuBack.onClick = [this] { mnuBack_Click(); };
}

void frmBrowserMain::onLoad()
{
    // An entry that is not a number, or that the frame cannot take, leaves
    // its property as it is, as an absent entry does.
    forms::skipFailures({
        [this] { setLeft(storedPlacement("MainLeft", left())); },
        [this] { setTop(storedPlacement("MainTop", top())); },
        [this] { setWidth(storedPlacement("MainWidth", width())); },
        [this] { setHeight(storedPlacement("MainHeight", height())); },
    });
    // Last, because showing the document can make the frame visible, and the frame should have its
    // placement by then.
    OpenDocumentWindow();
}

void frmBrowserMain::onActivate()
{
    const QString address = tag();
    frmBrowser &page = forms::newInstance<frmBrowser>();
    page.StartingAddress = address;
    page.Show();
}

void frmBrowserMain::onUnload()
{
    // A minimized frame writes nothing, so the entries saved earlier stay for the next start.
    if (windowState() == forms::WindowState::Minimized)
        return;
    savePlacement("MainLeft", left());
    savePlacement("MainTop", top());
    savePlacement("MainWidth", width());
    savePlacement("MainHeight", height());
}

void frmBrowserMain::mnuBack_Click()
{
    Unload();
}

void frmBrowserMain::OpenDocumentWindow()
{
    // Counted up first, so the first caption is "Document 1"; the count never goes down, so a
    // closed window's number is not used again.
    documentCount += 1;
    frmDocument &document = forms::newInstance<frmDocument>();
    document.setCaption("Document " + QString::number(documentCount));
    document.Show();
}
