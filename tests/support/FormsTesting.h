#pragma once

#include "Application.h"
#include "Form.h"

#include <QString>

#include <sstream>
#include <vector>

class QWidget;

// The loaded forms of one kind, in the order they were loaded.
template <class F>
std::vector<F *> loadedFormsOf()
{
    std::vector<F *> found;
    for (forms::Form *form : forms::app().loadedForms()) {
        if (auto *wanted = dynamic_cast<F *>(form))
            found.push_back(wanted);
    }
    return found;
}

// Unloads every loaded form, the last loaded first, whatever a failed test
// left behind, and lets the released windows go.
void unloadEveryLoadedForm();

// Lets the event loop run long enough that an event which must not come
// (an activation, a tick, a late answer) would have come: the given number
// of 20 ms beats.
void letEventsSettle(int turns = 15);

// Makes a window the active one and waits until it is, and still is once
// the window manager has settled.
[[nodiscard]] bool activate(QWidget *window, int timeout = 10000, int settleTurns = 15);

// Whether a dialog, such as a message box, is on screen.
bool dialogShown();

// Catches what the program writes to std::cerr while it lives. Output that
// goes to the descriptor itself is not caught: CapturedStandardError.h
// catches that.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    QString text() const;
    int lineCount() const;

private:
    std::ostringstream captured_;
    std::streambuf *previous_;
};
