/*
 * Builds the forms that the layer's tests run on, each from a constant description handed to the
 * base constructor. The handlers of the recording forms raise a counter, append to one list shared
 * by all instances, and then run the step a test may have set. That list and the count of
 * instances made are static, so they outlive any single form, and nothing here clears them.
 */
#include "SampleForms.h"

#include "Application.h"

namespace {

const forms::FormDescription sampleDescription = {
    .kind = forms::FormKind::Standalone,
    .caption = "Sample",
    .clientArea = {.width = 3000, .height = 1500},
    .startUpPosition = forms::StartUpPosition::Manual,
};

const forms::CommandButtonDescription actionButton = {
    .name = "cmdAction",
    .caption = "&Act",
    .place = {.left = 150, .top = 150, .width = 1200, .height = 450},
};

const forms::TimerDescription tickTimer = {.name = "timTick", .enabled = false, .interval = 10};

const forms::FormDescription secondDescription = {
    .kind = forms::FormKind::Standalone,
    .caption = "Second",
    .clientArea = {.width = 3000, .height = 1500},
    .startUpPosition = forms::StartUpPosition::Manual,
};

const forms::FormDescription countedDescription = {
    .kind = forms::FormKind::Standalone,
    .caption = "Counted",
    .clientArea = {.width = 1500, .height = 1500},
};

const forms::FormDescription frameDescription = {
    .kind = forms::FormKind::MdiFrame,
    .caption = "Sample frame",
    .windowState = forms::WindowState::Normal,
    .clientArea = {.width = 7500, .height = 6000},
    .startUpPosition = forms::StartUpPosition::Manual,
};

// The frame is given as a function, so the default SampleFrame is looked up when that function is
// called, not while this constant is being initialised.
const forms::FormDescription childDescription = {
    .kind = forms::FormKind::MdiChild,
    .caption = "Sample child",
    .windowState = forms::WindowState::Normal,
    .clientArea = {.left = 0, .top = 0, .width = 3000, .height = 1500},
    .mdiFrame = []() -> forms::Form & { return forms::defaultInstance<SampleFrame>(); },
};

} // namespace

QStringList RecordingForm::events;

RecordingForm::RecordingForm(const forms::FormDescription &description, const QString &name)
    : Form(description), name_(name)
{
}

// Leaves the shared events list and Note as they are.
void RecordingForm::resetRecording()
{
    whileLoading = nullptr;
    whileActivating = nullptr;
    whileUnloading = nullptr;
    loadCount = activateCount = unloadCount = 0;
}

void RecordingForm::onLoad()
{
    // Counted and logged before the step, so the step sees this run included. A step that loads
    // Second there and then gives "Sample Load", "Second Load", "Second Load end", "Sample Load
    // end".
    ++loadCount;
    events << name_ + " Load";
    if (whileLoading)
        whileLoading();
    events << name_ + " Load end";
}

void RecordingForm::onActivate()
{
    ++activateCount;
    events << name_ + " Activate";
    if (whileActivating)
        whileActivating();
}

void RecordingForm::onUnload()
{
    ++unloadCount;
    events << name_ + " Unload";
    if (whileUnloading)
        whileUnloading();
}

SampleForm::SampleForm()
    : RecordingForm(sampleDescription, "Sample"), cmdAction(*this, actionButton), timTick(*this, tickTimer)
{
}

SecondForm::SecondForm() : RecordingForm(secondDescription, "Second") {}

int CountedForm::instancesMade = 0;

CountedForm::CountedForm() : Form(countedDescription)
{
    // Never lowered when a form is destroyed.
    ++instancesMade;
}

SampleFrame::SampleFrame() : RecordingForm(frameDescription, "Frame") {}

SampleChild::SampleChild() : RecordingForm(childDescription, "Child") {}
