#pragma once

#include "Controls.h"
#include "Form.h"

// A disabled child window of the browser frame with an empty rich-text box.
class frmDocument : public forms::Form {
public:
    frmDocument();

    forms::RichTextBox rtfText;

protected:
    void onLoad() override;
    void onResize() override;
};
