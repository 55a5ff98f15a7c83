#include "frmDocument.h"

#include "Application.h"
#include "Error.h"
#include "frmBrowserMain.h"

namespace {

const forms::FormDescription description = {
    .kind = forms::FormKind::MdiChild,
    .caption = "frmDocument",
    .windowState = forms::WindowState::Normal,
    .clientArea = {.left = 60, .top = 345, .width = 6120, .height = 5115},
    .icon = ":/plenvar.ico",
    .enabled = false,
    .mdiFrame = [] () -> forms::Form & { return forms::defaultInstance<frmBrowserMain>(); },
};

const forms::RichTextBoxDescription textBox = {
    .name = "rtfText",
    .place = {.left = 0, .top = 0, .width = 9420, .height = 6735},
    .tabIndex = 0,
    .backColor = forms::SystemColor::WindowBackground,
};

} // namespace

frmDocument::frmDocument() : Form(description), rtfText(*this, textBox)
{
}

void frmDocument::onLoad()
{
    onResize();
}

void frmDocument::onResize()
{
    // Keeps the box 100 twips in from each edge; a client area too small for
    // that leaves the box as it was.
    forms::skipFailures({
        [this] { rtfText.move(100, 100, scaleWidth() - 200, scaleHeight() - 200); },
        [this] { rtfText.setRightMargin(rtfText.width() - 400); },
    });
}
