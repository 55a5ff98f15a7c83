#pragma once

#include "Controls.h"
#include "Form.h"

#include <QString>

// The registration page of the maker's web site, handed to the built-in browser.
extern const QString registrationAddress;

// The start-up window: the game's title picture with Play, Register and Quit.
class frmQorvik : public forms::Form {
public:
    frmQorvik();

    forms::CommandButton cmdPlay;
    forms::CommandButton cmdRegister;
    forms::CommandButton cmdQuit;

private:
    void cmdPlay_Click();
    void cmdRegister_Click();
    void cmdQuit_Click();
};
