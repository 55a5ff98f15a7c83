#pragma once

#include "Controls.h"
#include "Form.h"

#include <QString>
#include <QStringList>

#include <functional>

// Forms that exist only for the layer's tests. Each records the handlers it
// runs, in one list shared by all of them, and lets a test add steps to its
// handlers through members it declares itself (so setting them loads nothing).
class RecordingForm : public forms::Form {
public:
    RecordingForm(const forms::FormDescription &description, const QString &name);

    // Every handler run by any recording form, as "<form> <event>", in order.
    static QStringList events;

    QString Note;
    std::function<void()> whileLoading;
    std::function<void()> whileActivating;
    std::function<void()> whileUnloading;
    int loadCount = 0;
    int activateCount = 0;
    int unloadCount = 0;

    // Forgets the steps and counts a test gave this form.
    void resetRecording();

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;

private:
    QString name_;
};

// A standalone form with a command button and a timer that is off at first.
class SampleForm : public RecordingForm {
public:
    SampleForm();

    forms::CommandButton cmdAction;
    forms::Timer timTick;
};

// A second standalone class, for what differs between classes.
class SecondForm : public RecordingForm {
public:
    SecondForm();
};

// Counts how many instances were ever made, to see when a default one is.
class CountedForm : public forms::Form {
public:
    CountedForm();
    static int instancesMade;
};

// A multiple-document frame and a child window that lives in it.
class SampleFrame : public RecordingForm {
public:
    SampleFrame();
};

class SampleChild : public RecordingForm {
public:
    SampleChild();
};
