#pragma once

#include "Controls.h"
#include "Form.h"

#include <cstdint>

// The frame of the built-in browser: it holds the document window and the
// web page windows, a status bar and the single menu item "&Back".
class frmBrowserMain : public forms::Form {
public:
    frmBrowserMain();

    forms::StatusBar sbStatusBar;
    forms::MenuItem mnuBack;

    // Opens one more disabled document window inside the frame, which shows
    // the frame if it is not visible yet.
    void OpenDocumentWindow();

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;

private:
    void mnuBack_Click();

    std::int32_t documentCount = 0;
};
