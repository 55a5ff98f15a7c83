/*
 * Builds the launcher window from constant descriptions and gives each of its three buttons one
 * action. Play starts the game program from the application's folder and then unloads the window,
 * and Quit only unloads it. Register leaves the window open and hands the registration address to
 * the browser frame's default instance.
 */
#include "frmQorvik.h"

#include "Application.h"
#include "Error.h"
#include "frmBrowserMain.h"

#include <QDir>

namespace {

const forms::FormDescription description = {
    .kind = forms::FormKind::Standalone,
    .caption = "Plenvar",
    .windowState = forms::WindowState::Normal,
    // 639 x 479 pixels: the picture's bottom row lies just below the client area.
    .clientArea = {.width = 9585, .height = 7185},
    .startUpPosition = forms::StartUpPosition::CenterScreen,
    .picture = ":/title.bmp",
    .icon = ":/plenvar.ico",
};

const forms::FontDescription buttonFont = {
    .family = "MS Sans Serif", .pointSize = 13.5f, .weight = 700, .charset = 0};

// The three buttons share one row with gaps of 105 twips: this one ends at 4320 + 1575 = 5895 and
// the next starts at 6000. Right and below, 90 twips stay free.
const forms::CommandButtonDescription playButton = {
    .name = "cmdPlay",
    .caption = "&Play ",
    .place = {.left = 4320, .top = 6480, .width = 1575, .height = 615},
    .tabIndex = 0,
    .font = buttonFont,
};

const forms::CommandButtonDescription registerButton = {
    .name = "cmdRegister",
    .caption = "&Register",
    .place = {.left = 6000, .top = 6480, .width = 1815, .height = 615},
    .tabIndex = 1,
    .font = buttonFont,
};

const forms::CommandButtonDescription quitButton = {
    .name = "cmdQuit",
    .caption = "&Quit",
    .place = {.left = 7920, .top = 6480, .width = 1575, .height = 615},
    .tabIndex = 2,
    .font = buttonFont,
};

const QString gameProgram = "drelk.exe";

} // namespace

const QString registrationAddress = QString("http://") + PLENVAR_REGISTRATION_HOST + "/" + "RegisterTovlin.htm";

frmQorvik::frmQorvik()
    : Form(description), cmdPlay(*this, playButton), cmdRegister(*this, registerButton),
      cmdQuit(*this, quitButton)
{
    cmdPlay.onClick = [this] { cmdPlay_Click(); };
    cmdRegister.onClick = [this] { cmdRegister_Click(); };
    cmdQuit.onClick = [this] { cmdQuit_Click(); };
}

void frmQorvik::cmdPlay_Click()
{
    // The launcher closes whether or not the game could be started.
    try {
        QString folder = forms::app().path();
        // The separator is added only if it is missing, as a root folder's path already ends in
        // one.
        if (!folder.endsWith(QDir::separator()))
            folder += QDir::separator();
        forms::app().startProgram(folder + gameProgram, forms::WindowStyle::MaximizedFocus);
    } catch (const std::exception &) {
    }
    Unload();
}

void frmQorvik::cmdRegister_Click()
{
    // Nothing is shown from here; the frame opens a page at this tag when it is next activated.
    forms::defaultInstance<frmBrowserMain>().setTag(registrationAddress);
}

void frmQorvik::cmdQuit_Click()
{
    Unload();
}
