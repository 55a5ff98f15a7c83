#pragma once

#include "Controls.h"
#include "Form.h"

#include <QString>

// A web page window: a child of the browser frame that loads the address it
// was opened with and keeps its caption in step with the page.
class frmBrowser : public forms::Form {
public:
    frmBrowser();

    QString StartingAddress;

    forms::Timer timTimer;
    forms::WebBrowser brwWebBrowser;

protected:
    void onLoad() override;
    void onResize() override;

private:
    void timTimer_Timer();
    void brwWebBrowser_DownloadComplete();
    void brwWebBrowser_NavigateComplete2();
};
