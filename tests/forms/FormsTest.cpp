/*
 * Exercises a layer of forms over Qt widgets: when forms load, show, activate and unload, how
 * failures in handlers are treated, and how text, clock and twip values convert. The form tests
 * drive sample forms whose scripted steps, such as whileLoading and whileUnloading, run inside the
 * matching handler, while counters and the shared list RecordingForm::events record what happened
 * and in which order. Default instances outlive a single test, so state left on them would reach
 * the next one. For that reason cleanup first drops the scripted steps and only then unloads the
 * forms, and init empties the event list.
 */
#include "CapturedStandardError.h"
#include "FormsTesting.h"
#include "SampleForms.h"
#include "TestMain.h"

#include "Application.h"
#include "Controls.h"
#include "Conversions.h"
#include "Error.h"
#include "Twips.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace {

// Window managers take their time; nothing here measures it.
constexpr int windowTimeout = 15000;

// The blank before the name and the anchor after it keep similar events apart: "Load" matches
// "Sample Load" but neither "Sample Unload" nor "Sample Load end". The name goes into the pattern
// unescaped, so it must hold no regular expression characters.
QStringList eventsEndingWith(const QString &event)
{
    return RecordingForm::events.filter(QRegularExpression(" " + event + "$"));
}

// Touches of a form's built-in properties and controls.
const std::map<QString, std::function<void(SampleForm &)>> &touches()
{
    // The keys double as data row names: the _data function passes on just the name, and the test
    // looks the function up again with at(). A new entry here becomes a new test row by itself.
    static const std::map<QString, std::function<void(SampleForm &)>> table = {
        {"read Caption", [](SampleForm &form) { form.caption(); }},
        {"write Caption", [](SampleForm &form) { form.setCaption("Touched"); }},
        {"read Tag", [](SampleForm &form) { form.tag(); }},
        {"write Tag", [](SampleForm &form) { form.setTag("touched"); }},
        {"read Left", [](SampleForm &form) { form.left(); }},
        {"read Top", [](SampleForm &form) { form.top(); }},
        {"read Width", [](SampleForm &form) { form.width(); }},
        {"read Height", [](SampleForm &form) { form.height(); }},
        {"write Left", [](SampleForm &form) { form.setLeft(1500); }},
        {"write Height", [](SampleForm &form) { form.setHeight(3000); }},
        {"read ScaleWidth", [](SampleForm &form) { form.scaleWidth(); }},
        {"read ScaleHeight", [](SampleForm &form) { form.scaleHeight(); }},
        {"read WindowState", [](SampleForm &form) { form.windowState(); }},
        {"read Enabled", [](SampleForm &form) { form.isEnabled(); }},
        {"button caption", [](SampleForm &form) { form.cmdAction.caption(); }},
        {"button left", [](SampleForm &form) { form.cmdAction.left(); }},
        {"button move", [](SampleForm &form) { form.cmdAction.move(0, 0, 600, 300); }},
        {"timer interval", [](SampleForm &form) { form.timTick.interval(); }},
        {"timer enabled", [](SampleForm &form) { form.timTick.isEnabled(); }},
    };
    return table;
}

// A property that the Load handler sets one way and the touch another: the
// touch must win, since Load runs to its end before the touch takes effect.
struct Overwrite {
    // Runs inside the Load handler, through whileLoading.
    std::function<void(SampleForm &)> byLoad;
    std::function<void(SampleForm &)> byTouch; // none: the read is the touch
    // Runs after the touch and gives the value as text, so that strings and positions share one
    // comparison. Where byTouch is empty, this call is the first use of the form and so has to
    // load it.
    std::function<QString(SampleForm &)> read;
    // What read must return: the touch's value for a write, the Load handler's value for a plain
    // read.
    QString expected;
};

const std::map<QString, Overwrite> &overwrites()
{
    // The two values in each write row differ, so the result tells which write came last. For
    // "write Left", Load sets 1500 and the touch 4500; reading "1500" would mean that Load ran
    // after the touch and overwrote it.
    static const std::map<QString, Overwrite> table = {
        {"write Tag",
         {[](SampleForm &form) { form.setTag("by Load"); }, [](SampleForm &form) { form.setTag("by touch"); },
          [](SampleForm &form) { return form.tag(); }, "by touch"}},
        {"write Caption",
         {[](SampleForm &form) { form.setCaption("by Load"); },
          [](SampleForm &form) { form.setCaption("by touch"); }, [](SampleForm &form) { return form.caption(); },
          "by touch"}},
        {"write Left",
         {[](SampleForm &form) { form.setLeft(1500); }, [](SampleForm &form) { form.setLeft(4500); },
          [](SampleForm &form) { return forms::toText(form.left()); }, "4500"}},
        {"move button",
         {[](SampleForm &form) { form.cmdAction.move(0, 0, 1200, 450); },
          [](SampleForm &form) { form.cmdAction.move(750, 300, 1200, 450); },
          [](SampleForm &form) { return forms::toText(form.cmdAction.left()); }, "750"}},
        {"read Caption",
         {[](SampleForm &form) { form.setCaption("by Load"); }, nullptr,
          [](SampleForm &form) { return form.caption(); }, "by Load"}},
    };
    return table;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init, cleanup and the slots ending in
// _data. A slot whose name plus _data also exists runs once for each row that the _data slot adds,
// and fetches its values by column name.
class FormsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just once for each test function,
    // so rows of one table do not see each other's events or loaded forms.
    void init();
    void cleanup();

    void touchLoadsTheForm_data();
    void touchLoadsTheForm();
    void loadRunsToItsEndBeforeTheTouchTakesEffect_data();
    void loadRunsToItsEndBeforeTheTouchTakesEffect();
    void declaredMembersDoNotLoad();
    void defaultInstanceIsOnePerClassAndNewInstancesAreSeparate();

    void showLoadsAndMakesVisible();
    void showingAChildShowsItsFrame();
    void unloadingAFrameUnloadsItsChildrenFirstWhileItsWindowExists();
    void closingTheWindowUnloadsTheForm();
    void reloadRebuildsBuiltInPropertiesAndKeepsDeclaredMembers();

    void programEndsOnlyWhenTheLastFormUnloads();
    void eventLoopReturnsWhenTheLastFormUnloads();

    void skipFailuresGoesOnWithTheNextStatement();
    void failureEscapingAnEventHandlerIsOneLineAndTheProgramGoesOn_data();
    void failureEscapingAnEventHandlerIsOneLineAndTheProgramGoesOn();
    void failingLoadHandlerLeavesTheFormUnloaded();
    void failingUnloadHandlerStillDestroysTheWindow();

    void activateOnlyWhenTheActiveFormChanges();
    void childWindowsInsideTheActiveFrameRaiseNoActivate();
    void activateComesAfterTheHandlerThatCausedIt();

    void textRoundTrip_data();
    void textRoundTrip();
    void acceptedTexts_data();
    void acceptedTexts();
    void rejectedTexts_data();
    void rejectedTexts();
    void textUsesPointWhateverTheLocale();

    void clockShowsHoursAndMinutes_data();
    void clockShowsHoursAndMinutes();
    void fifteenTwipsToThePixel_data();
    void fifteenTwipsToThePixel();
    void formAndControlPlacesComeFromTwips();
};

void FormsTest::init()
{
    // The list is static and shared by the recording forms. Tests compare it whole, so an entry
    // left from the unloading in cleanup would fail the next test.
    RecordingForm::events.clear();
}

void FormsTest::cleanup()
{
    // Steps that a failed test left behind may refer to its locals.
    auto forget = [](forms::Form *form) {
        // The cast lets forms of other classes pass untouched; they have no recording to reset.
        if (auto *recording = dynamic_cast<RecordingForm *>(form))
            recording->resetRecording();
    };
    // Forms made with newInstance can be reached here only through the list of loaded forms. The
    // default instances need their own lines below, because an unloaded one is not in this list
    // yet may still hold steps.
    for (forms::Form *form : forms::app().loadedForms())
        forget(form);
    auto &sample = forms::defaultInstance<SampleForm>();
    forget(&sample);
    // Declared members survive an unload, so the note and the two handlers have to be cleared by
    // hand. The handlers may also capture locals of the finished test by reference, as the click
    // and timer test does with its run counter.
    sample.Note.clear();
    sample.cmdAction.onClick = nullptr;
    sample.timTick.onTimer = nullptr;
    forget(&forms::defaultInstance<SecondForm>());
    // CountedForm is left out on purpose of this list: naming it here would create its default
    // instance, and the test that expects no instance before its own first reference would fail if
    // it ran later.
    forget(&forms::defaultInstance<SampleFrame>());

    // Comes last because unloading runs the Unload handlers. With the steps already dropped, no
    // whileUnloading can reach into the stack of a test that has returned.
    unloadEveryLoadedForm();
}

void FormsTest::touchLoadsTheForm_data()
{
    // The column holds the name alone, since a function type would first have to be made known to
    // Qt's meta-type system.
    QTest::addColumn<QString>("touch");
    for (const auto &[name, touch] : touches())
        QTest::newRow(name.toUtf8()) << name;
}

void FormsTest::touchLoadsTheForm()
{
    QFETCH(QString, touch);
    auto &form = forms::defaultInstance<SampleForm>();
    // Guards the premise: had the form been loaded already, the touch would prove nothing about
    // loading.
    QVERIFY(!form.isLoaded());
    // Touches inside the Load handler itself must not load the form again.
    form.whileLoading = [&form] {
        form.setCaption("Set by Load");
        form.cmdAction.move(300, 300, 1500, 600);
    };

    // A single touch on an unloaded form. It must run the Load handler to its end before it
    // returns, since the checks below follow without turning the event loop.
    touches().at(touch)(form);

    QVERIFY(form.isLoaded());
    QCOMPARE(form.loadCount, 1);
    // Comparing the whole list shows that Load ran once, was not nested, and that no Activate came
    // with it.
    QCOMPARE(RecordingForm::events, QStringList({"Sample Load", "Sample Load end"}));
    // Loading creates the window but does not show it; that takes Show.
    QVERIFY(!form.window()->isVisible());
}

void FormsTest::loadRunsToItsEndBeforeTheTouchTakesEffect_data()
{
    QTest::addColumn<QString>("touch");
    for (const auto &[name, overwrite] : overwrites())
        QTest::newRow(name.toUtf8()) << name;
}

void FormsTest::loadRunsToItsEndBeforeTheTouchTakesEffect()
{
    QFETCH(QString, touch);
    const Overwrite &overwrite = overwrites().at(touch);
    auto &form = forms::defaultInstance<SampleForm>();
    // The reference to the table entry stays valid because the table is static and is not changed
    // once built.
    form.whileLoading = [&form, &overwrite] { overwrite.byLoad(form); };

    // With no byTouch, the form is still unloaded at this point and the read in the comparison
    // below does the loading.
    if (overwrite.byTouch)
        overwrite.byTouch(form);

    QCOMPARE(overwrite.read(form), overwrite.expected);
    QCOMPARE(form.loadCount, 1);
}

void FormsTest::declaredMembersDoNotLoad()
{
    // Members that the form class declares itself, and the handler slots of its controls, are
    // plain data and can be set before the form exists on screen. Properties of the same button,
    // such as its caption, do load the form, as the table of touches shows.
    auto &form = forms::defaultInstance<SampleForm>();
    form.Note = "written";
    form.whileActivating = [] {};
    form.cmdAction.onClick = [] {};

    QCOMPARE(form.Note, "written");
    QVERIFY(!form.isLoaded());
    QCOMPARE(form.loadCount, 0);
    QVERIFY(RecordingForm::events.isEmpty());
    // Also rules out that the assignments loaded some other form.
    QVERIFY(forms::app().loadedForms().empty());
}

void FormsTest::defaultInstanceIsOnePerClassAndNewInstancesAreSeparate()
{
    // No other test refers to this class, so this is its first reference.
    QCOMPARE(CountedForm::instancesMade, 0);
    // The default instance is made on first reference and then kept: the count goes from 0 to 1
    // here and stays at 1 on the second reference. Making it does not load it.
    auto &counted = forms::defaultInstance<CountedForm>();
    QCOMPARE(CountedForm::instancesMade, 1);
    QCOMPARE(&forms::defaultInstance<CountedForm>(), &counted);
    QCOMPARE(CountedForm::instancesMade, 1);
    QVERIFY(!counted.isLoaded());

    auto &sample = forms::defaultInstance<SampleForm>();
    QCOMPARE(&forms::defaultInstance<SampleForm>(), &sample);
    // The cast to the common base is needed to compare addresses of two different form classes.
    QVERIFY(static_cast<forms::Form *>(&forms::defaultInstance<SecondForm>()) != &sample);

    sample.setTag("default");
    // Two new instances live beside the default one, each with its own load state and tag. Setting
    // the tag of the first loads the first alone; reading the tag of the second then loads that
    // one and finds it empty.
    forms::app().dispatch([&sample] {
        auto &first = forms::newInstance<SampleForm>();
        auto &second = forms::newInstance<SampleForm>();
        QVERIFY(&first != &second);
        QVERIFY(&first != &sample);
        QVERIFY(!first.isLoaded());
        first.setTag("first");
        QVERIFY(!second.isLoaded());
        QCOMPARE(second.tag(), QString());
        QCOMPARE(first.tag(), "first");
        // Both were loaded by the touches above and would otherwise still count as loaded forms
        // after this handler.
        first.Unload();
        second.Unload();
    });
    QCOMPARE(sample.tag(), "default");
    // Still one load, the one caused by setTag before the dispatch, so loading the new instances
    // did not pass through the default instance.
    QCOMPARE(sample.loadCount, 1);
}

void FormsTest::showLoadsAndMakesVisible()
{
    auto &form = forms::defaultInstance<SampleForm>();
    form.Show();
    QVERIFY(form.isLoaded());
    QVERIFY(form.window()->isVisible());
    QCOMPARE(form.loadCount, 1);
    form.Show();
    // A second Show on a visible form must not run Load again.
    QCOMPARE(form.loadCount, 1);

    // A loaded form stays hidden until it is shown, and showing it loads it no more.
    auto &second = forms::defaultInstance<SecondForm>();
    // Load called outright does the same as a touch: the window exists but stays hidden.
    second.Load();
    QVERIFY(!second.window()->isVisible());
    second.Show();
    QVERIFY(second.window()->isVisible());
    QCOMPARE(second.loadCount, 1);
}

void FormsTest::showingAChildShowsItsFrame()
{
    auto &frame = forms::defaultInstance<SampleFrame>();
    QVERIFY(!frame.isLoaded());
    // A QPointer turns null when its widget is destroyed, so the checks after the dispatch also
    // show that the child's window outlived the handler that opened it.
    QPointer<QWidget> childWindow;
    forms::app().dispatch([&childWindow] {
        auto &child = forms::newInstance<SampleChild>();
        child.Show();
        childWindow = child.window();
    });

    QVERIFY(frame.isLoaded());
    QVERIFY(frame.window()->isVisible());
    QVERIFY(childWindow);
    QVERIFY(childWindow->isVisible());
    auto *area = frame.window()->findChild<QMdiArea *>();
    QVERIFY(area);
    // The child's window is itself the subwindow in the frame's area, and the only one there.
    QCOMPARE(area->subWindowList(), QList<QMdiSubWindow *>({qobject_cast<QMdiSubWindow *>(childWindow)}));
    // The frame is loaded completely before the child's Load begins, although the test never
    // touches the frame itself.
    QCOMPARE(RecordingForm::events, QStringList({"Frame Load", "Frame Load end", "Child Load", "Child Load end"}));
}

void FormsTest::unloadingAFrameUnloadsItsChildrenFirstWhileItsWindowExists()
{
    auto &frame = forms::defaultInstance<SampleFrame>();
    QStringList seen;
    std::vector<QPointer<QWidget>> childWindows;
    forms::app().dispatch([&] {
        for (int i = 0; i < 2; ++i) {
            auto &child = forms::newInstance<SampleChild>();
            child.Show();
            // Set after Show, so it plays no part in loading. It asks for the frame's window while
            // the child unloads, which works only as long as the frame has not been torn down.
            child.whileUnloading = [&seen, &frame] {
                seen << QString("child sees the frame %1").arg(frame.window()->isVisible() ? "shown" : "hidden");
            };
            childWindows.emplace_back(child.window());
        }
    });
    frame.setTag("frame tag");
    QPointer<QWidget> frameWindow = frame.window();
    // Records three things from inside the frame's own Unload: the number of children still
    // loaded, whether the window is still there, and the tag. Reading the tag here must return the
    // old value and must not load the frame afresh.
    frame.whileUnloading = [&] {
        const auto children = std::ranges::count_if(forms::app().loadedForms(), [](forms::Form *form) {
            return dynamic_cast<SampleChild *>(form) != nullptr;
        });
        seen << QString("frame: %1 children loaded, window %2, tag \"%3\"")
                    .arg(children)
                    .arg(frameWindow && frameWindow->isVisible() ? "shown" : "gone")
                    .arg(frame.tag());
    };

    frame.Unload();

    // Both children finish unloading before the frame's handler starts, so that handler counts 0
    // children.
    QCOMPARE(eventsEndingWith("Unload"), QStringList({"Child Unload", "Child Unload", "Frame Unload"}));
    QCOMPARE(seen, QStringList({"child sees the frame shown", "child sees the frame shown",
                                "frame: 0 children loaded, window shown, tag \"frame tag\""}));
    QVERIFY(!frame.isLoaded());
    QVERIFY(forms::app().loadedForms().empty());
    // The window may be deleted after Unload has returned, so this waits instead of checking at
    // once. The child windows are checked after it, with no wait of their own.
    QTRY_VERIFY_WITH_TIMEOUT(frameWindow.isNull(), windowTimeout);
    QVERIFY(childWindows[0].isNull());
    QVERIFY(childWindows[1].isNull());
}

void FormsTest::closingTheWindowUnloadsTheForm()
{
    auto &form = forms::defaultInstance<SampleForm>();
    form.Show();
    QPointer<QWidget> window = form.window();

    // Closing through the widget, as the user would, must take the same path as Unload. The count
    // of 1 below shows that the handler does not run once for the close and again for the
    // destruction.
    window->close();

    QVERIFY(!form.isLoaded());
    QCOMPARE(form.unloadCount, 1);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), windowTimeout);
}

void FormsTest::reloadRebuildsBuiltInPropertiesAndKeepsDeclaredMembers()
{
    auto &form = forms::defaultInstance<SampleForm>();
    form.Show();
    form.setTag("before");
    form.setCaption("Changed");
    // These twips give 100, 50, 40 and 20 pixels, which differ in each number from the designed
    // place checked after the reload.
    form.cmdAction.move(1500, 750, 600, 300);
    form.Note = "kept";
    QPointer<QWidget> firstWindow = form.window();

    form.Unload();
    QCOMPARE(form.Note, "kept");
    QVERIFY(!form.isLoaded());

    // This read is the touch that reloads the form, so it has to come before the isLoaded check.
    // The empty result shows that the old tag went with the old window.
    QCOMPARE(form.tag(), QString());
    QVERIFY(form.isLoaded());
    QCOMPARE(form.loadCount, 2);
    QCOMPARE(form.caption(), "Sample");
    // Back at the designed place, in pixels, and not at the place the move had given it.
    QCOMPARE(form.cmdAction.widget()->geometry(), QRect(10, 10, 80, 30));
    QCOMPARE(form.Note, "kept");
    QTRY_VERIFY_WITH_TIMEOUT(firstWindow.isNull(), windowTimeout);
}

void FormsTest::programEndsOnlyWhenTheLastFormUnloads()
{
    auto &shown = forms::defaultInstance<SampleForm>();
    auto &hidden = forms::defaultInstance<SecondForm>();
    shown.Show();
    // Loaded but never shown. It must keep the program going just as a visible form does.
    hidden.Load();
    QVERIFY(!forms::app().hasEnded());

    shown.Unload();
    QVERIFY(!forms::app().hasEnded());

    hidden.Unload();
    QVERIFY(forms::app().hasEnded());

    // The ended state is not final: loading a form again takes it back.
    hidden.Load();
    QVERIFY(!forms::app().hasEnded());
}

void FormsTest::eventLoopReturnsWhenTheLastFormUnloads()
{
    auto &start = forms::defaultInstance<SampleForm>();
    auto &hidden = forms::defaultInstance<SecondForm>();
    hidden.Load();
    QStringList order;
    // Timers of this object die with it, should the loop end too soon.
    QObject context;
    // The zero delay lets this run only once run() has started its event loop; called directly, it
    // would unload the form before there was a loop to end.
    QTimer::singleShot(0, &context, [&] {
        start.Unload();
        order << "start form unloaded";
        // Had the loop ended with the start form, this would come after it.
        QTimer::singleShot(100, &context, [&] {
            order << "hidden form unloaded";
            hidden.Unload();
        });
    });

    forms::app().run(start);
    order << "run returned";

    // A loop that stopped with the start form would put "run returned" in second place. The hidden
    // form has no visible window, so the end must follow from loaded forms and not from windows on
    // screen.
    QCOMPARE(order, QStringList({"start form unloaded", "hidden form unloaded", "run returned"}));
    QVERIFY(forms::app().hasEnded());
    // Nothing else here loads the start form, so this single load is the work of run().
    QCOMPARE(start.loadCount, 1);
}

void FormsTest::skipFailuresGoesOnWithTheNextStatement()
{
    auto &form = forms::defaultInstance<SampleForm>();
    form.Show();
    const float width = form.width();
    QStringList ran;
    CapturedStandardError captured;

    // Each lambda stands for one statement. A failure ends the lambda it occurs in, and the next
    // one still runs.
    forms::skipFailures({
        [&] { ran << "first"; },
        [&] {
            // A negative width is refused with an exception, so the line after it never records
            // its text and the width stays as it was before.
            form.setWidth(-15);
            ran << "rest of a failing statement";
        },
        [&] { ran << "after a failure of the layer"; },
        [&] { forms::toSingle("abc"); },
        [&] { throw std::runtime_error("another failure"); },
        [&] { ran << "last"; },
    });

    QCOMPARE(ran, QStringList({"first", "after a failure of the layer", "last"}));
    QCOMPARE(form.width(), width);
    // Skipped failures leave no trace on standard error, unlike failures that escape an event
    // handler.
    QCOMPARE(captured.lines(), QStringList());
}

void FormsTest::failureEscapingAnEventHandlerIsOneLineAndTheProgramGoesOn_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reported");
    QTest::newRow("click, forms::Error") << "click" << "error" << "scripted handler failure";
    QTest::newRow("click, not an exception class") << "click" << "other" << "unknown failure";
    QTest::newRow("timer, forms::Error") << "timer" << "error" << "scripted handler failure";
}

void FormsTest::failureEscapingAnEventHandlerIsOneLineAndTheProgramGoesOn()
{
    QFETCH(QString, source);
    QFETCH(QString, failure);
    QFETCH(QString, reported);
    auto &form = forms::defaultInstance<SampleForm>();
    form.Show();
    int runs = 0;
    auto handler = [&runs, failure] {
        // Only the first run fails. Later runs merely count, which shows that the handler is still
        // called after its failure and keeps the expected output at one line.
        if (++runs > 1)
            return;
        if (failure == "error")
            throw forms::Error("scripted handler failure");
        // An int has no message to report, so the text has to be the general one, "unknown
        // failure".
        throw 42;
    };
    CapturedStandardError captured;

    if (source == "click") {
        form.cmdAction.onClick = handler;
        // The first click makes the handler throw; the second must still reach it, giving 2 runs.
        QTest::mouseClick(form.cmdAction.widget(), Qt::LeftButton);
        QTest::mouseClick(form.cmdAction.widget(), Qt::LeftButton);
        QCOMPARE(runs, 2);
    } else {
        form.timTick.onTimer = handler;
        form.timTick.setEnabled(true);
        // Three runs mean at least two ticks after the failing one, so the failure did not stop
        // the timer.
        QTRY_VERIFY_WITH_TIMEOUT(runs >= 3, windowTimeout);
        form.timTick.setEnabled(false);
    }

    const QStringList lines = captured.lines();
    // Exactly one line: the failure is neither lost nor reported again on later runs.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().contains(reported), qPrintable(lines.front()));
    QVERIFY(form.isLoaded());
    QVERIFY(form.window()->isVisible());
    QVERIFY(!dialogShown());
}

void FormsTest::failingLoadHandlerLeavesTheFormUnloaded()
{
    auto &form = forms::defaultInstance<SampleForm>();
    form.whileLoading = [] { throw forms::Error("scripted Load failure"); };

    // Here the caller is ordinary code and not an event handler, so the failure of Load comes out
    // of the touch itself and the tag is not written.
    QVERIFY_THROWS_EXCEPTION(forms::Error, form.setTag("lost"));
    QVERIFY(!form.isLoaded());
    QVERIFY(forms::app().loadedForms().empty());
    // A failed load must not leave the form counted as loaded, or the program could never end.
    QVERIFY(forms::app().hasEnded());

    // Without this, the next touch would run the same step and fail again.
    form.whileLoading = nullptr;
    QCOMPARE(form.tag(), QString());
    // The failed attempt counts as one load and the successful one as the second.
    QCOMPARE(form.loadCount, 2);
}

void FormsTest::failingUnloadHandlerStillDestroysTheWindow()
{
    auto &form = forms::defaultInstance<SampleForm>();
    form.Show();
    QPointer<QWidget> window = form.window();
    form.whileUnloading = [] { throw forms::Error("scripted Unload failure"); };

    // The exception reaches the caller, yet the form counts as unloaded and its window goes.
    QVERIFY_THROWS_EXCEPTION(forms::Error, form.Unload());
    QVERIFY(!form.isLoaded());
    QVERIFY(forms::app().hasEnded());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), windowTimeout);
}

void FormsTest::activateOnlyWhenTheActiveFormChanges()
{
    auto &first = forms::defaultInstance<SampleForm>();
    auto &second = forms::defaultInstance<SecondForm>();
    first.Show();
    // Focus is granted by the window system at its own pace, so each step waits for its activation
    // before causing the next. Without the waits, a change could be overtaken and its event would
    // never come.
    QTRY_COMPARE_WITH_TIMEOUT(first.activateCount, 1, windowTimeout);
    second.Show();
    QTRY_COMPARE_WITH_TIMEOUT(second.activateCount, 1, windowTimeout);
    first.window()->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(first.activateCount, 2, windowTimeout);

    // A window that is not one of the program's forms stands for another
    // program: leaving for it and coming back raises nothing.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere.isActiveWindow(), windowTimeout);
    first.window()->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(first.window()->isActiveWindow(), windowTimeout);
    // Delivers what is still queued, so that a wrongly raised Activate would be in the list before
    // it is compared.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(eventsEndingWith("Activate"), QStringList({"Sample Activate", "Second Activate", "Sample Activate"}));
}

void FormsTest::childWindowsInsideTheActiveFrameRaiseNoActivate()
{
    auto &frame = forms::defaultInstance<SampleFrame>();
    forms::app().dispatch([] { forms::newInstance<SampleChild>().Show(); });
    QTRY_VERIFY_WITH_TIMEOUT(frame.window()->isActiveWindow(), windowTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(frame.activateCount, 1, windowTimeout);

    forms::app().dispatch([] { forms::newInstance<SampleChild>().Show(); });
    auto *area = frame.window()->findChild<QMdiArea *>();
    QCOMPARE(area->subWindowList().size(), 2);
    // Switches between the two children inside the frame. The top-level window stays the same, so
    // no form's activation may follow.
    area->activatePreviousSubWindow();
    QCoreApplication::sendPostedEvents();

    // Another form's activation comes after anything the children caused.
    auto &other = forms::defaultInstance<SampleForm>();
    other.Show();
    QTRY_COMPARE_WITH_TIMEOUT(other.activateCount, 1, windowTimeout);
    // No second "Frame Activate" stands between the two, although a child was added and another
    // one made active in the meantime.
    QCOMPARE(eventsEndingWith("Activate"), QStringList({"Frame Activate", "Sample Activate"}));

    // Coming back into a child window from the other form activates the frame.
    area->subWindowList().front()->widget()->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(frame.activateCount, 2, windowTimeout);
}

void FormsTest::activateComesAfterTheHandlerThatCausedIt()
{
    auto &first = forms::defaultInstance<SampleForm>();
    auto &second = forms::defaultInstance<SecondForm>();
    first.Show();
    QTRY_COMPARE_WITH_TIMEOUT(first.activateCount, 1, windowTimeout);

    forms::app().dispatch([&second] {
        second.Show();
        // X11 reports a change of focus later, from the event loop; other
        // window systems may report it at once, as it is reported here.
        Q_EMIT qApp->focusWindowChanged(second.window()->windowHandle());
        RecordingForm::events << "handler end";
    });

    QTRY_COMPARE_WITH_TIMEOUT(second.activateCount, 1, windowTimeout);
    const QStringList events = RecordingForm::events;
    // Cuts off what came before the handler ended. An Activate raised during the handler would lie
    // in the part cut off, and the comparison would fail.
    QCOMPARE(events.mid(events.indexOf("handler end")), QStringList({"handler end", "Second Activate"}));
}

void FormsTest::textRoundTrip_data()
{
    // The expected texts are the shortest that lead back to the same float: 0.1f is not exactly a
    // tenth, yet "0.1" is enough to find it again. The rows reach from the smallest subnormal to
    // the largest finite value.
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("one") << 1.0f << "1";
    QTest::newRow("negative") << -2.5f << "-2.5";
    QTest::newRow("a tenth") << 0.1f << "0.1";
    QTest::newRow("twips of a width") << 9585.0f << "9585";
    QTest::newRow("fraction of a twip") << 2819.9f << "2819.9";
    QTest::newRow("negative position") << -1234.75f << "-1234.75";
    QTest::newRow("largest") << 3.4028235e38f << "3.4028235e+38";
    QTest::newRow("smallest normal") << 1.1754944e-38f << "1.1754944e-38";
    QTest::newRow("smallest subnormal") << 1e-45f << "1e-45";
    QTest::newRow("tiny negative") << -1e-10f << "-1e-10";
    QTest::newRow("large integer") << 16777216.0f << "16777216";
}

void FormsTest::textRoundTrip()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(forms::toText(value), text);
    // Bit for bit: a fuzzy comparison would hide a lost last digit.
    QCOMPARE(std::bit_cast<std::uint32_t>(forms::toSingle(text)), std::bit_cast<std::uint32_t>(value));
}

void FormsTest::acceptedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("value");
    // Spellings that toText does not produce but toSingle must still read.
    QTest::newRow("surrounding blanks") << " 12.5\t" << 12.5f;
    QTest::newRow("leading plus") << "+3" << 3.0f;
    QTest::newRow("exponent") << "1e3" << 1000.0f;
    QTest::newRow("no leading digit") << ".5" << 0.5f;
}

void FormsTest::acceptedTexts()
{
    QFETCH(QString, text);
    QFETCH(float, value);
    QCOMPARE(std::bit_cast<std::uint32_t>(forms::toSingle(text)), std::bit_cast<std::uint32_t>(value));
}

void FormsTest::rejectedTexts_data()
{
    QTest::addColumn<QString>("text");
    // Besides plain nonsense, this covers spellings that number parsers often accept: names of
    // special values, hexadecimal, a comma, and trailing text. 1e39 is well formed but lies beyond
    // the largest float, about 3.4e38. The empty text gets a row name of its own.
    for (const char *text : {"abc", "", "   ", "nan", "NaN", "inf", "-inf", "infinity", "1e39", "-1e39", "12abc",
                             "1,5", "0x10", "--1", "1e", ".", "1 2"})
        QTest::newRow(text[0] ? text : "empty") << QString(text);
    // About 1e400, too large even for a double, so an overflow in a wider intermediate type has to
    // be refused too.
    QTest::newRow("400 digits") << QString(400, '9');
}

void FormsTest::rejectedTexts()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(forms::Error, forms::toSingle(text));
}

void FormsTest::textUsesPointWhateverTheLocale()
{
    const QLocale previous;
    // The default locale belongs to the whole process. The guard restores it even when a check
    // fails and returns early, so later tests do not run with German settings.
    const auto restore = qScopeGuard([previous] { QLocale::setDefault(previous); });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Makes sure the comma is really in force; otherwise the checks below would pass without
    // proving anything.
    QCOMPARE(QLocale().decimalPoint(), ",");

    QCOMPARE(forms::toText(1234.5f), "1234.5");
    QCOMPARE(forms::toText(-0.25f), "-0.25");
    QCOMPARE(forms::toSingle("1234.5"), 1234.5f);
    QVERIFY_THROWS_EXCEPTION(forms::Error, forms::toSingle("1234,5"));
}

void FormsTest::clockShowsHoursAndMinutes_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("C, whose short format has seconds") << QLocale::c() << "21:07";
    QTest::newRow("English (United States)") << QLocale(QLocale::English, QLocale::UnitedStates) << "9:07 PM";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "21:07";
}

void FormsTest::clockShowsHoursAndMinutes()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    // The 45 seconds are there to be left out: a format that kept them would show 21:07:45.
    QString shown = forms::StatusBar::clockText(locale, QTime(21, 7, 45));
    // Some locale data puts a narrow blank before "PM", some a plain one.
    shown.replace(u' ', u'\u202F');
    QCOMPARE(shown, expected);
}

void FormsTest::fifteenTwipsToThePixel_data()
{
    QTest::addColumn<float>("twips");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("pixels");
    QTest::newRow("one pixel across") << 15.0f << Qt::Horizontal << 1;
    QTest::newRow("one pixel down") << 15.0f << Qt::Vertical << 1;
    QTest::newRow("launcher width") << 9585.0f << Qt::Horizontal << 639;
    QTest::newRow("launcher height") << 7185.0f << Qt::Vertical << 479;
    QTest::newRow("negative") << -150.0f << Qt::Horizontal << -10;
    QTest::newRow("zero") << 0.0f << Qt::Vertical << 0;
    // 7 / 15 is about 0.47 and rounds to 0, while the 8 of the next row gives about 0.53 and
    // rounds to 1.
    QTest::newRow("under half a pixel") << 7.0f << Qt::Horizontal << 0;
    QTest::newRow("over half a pixel") << 8.0f << Qt::Vertical << 1;
}

void FormsTest::fifteenTwipsToThePixel()
{
    QFETCH(float, twips);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, pixels);
    // Fifteen twips to the pixel holds only at 96 dots per inch, since an inch has 1440 twips and
    // 1440 / 96 = 15. On another screen setting these lines fail first and show the cause.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
    QCOMPARE(forms::toPixels(twips, orientation), pixels);
    // The way back starts from the pixels and not from the original twips, because rounding loses
    // the rest: 8 twips become 1 pixel, which becomes 15 twips.
    QCOMPARE(forms::toTwips(pixels, orientation), float(pixels * 15));
}

void FormsTest::formAndControlPlacesComeFromTwips()
{
    auto &form = forms::defaultInstance<SampleForm>();
    // The form is used here without a Load or Show before it. Its 200 by 100 pixels are the 3000
    // by 1500 twips read below, at 15 twips to the pixel.
    QCOMPARE(form.window()->size(), QSize(200, 100));
    QCOMPARE(form.scaleWidth(), 3000.0f);
    QCOMPARE(form.scaleHeight(), 1500.0f);
    // In twips this is 150, 150, 1200 and 450, each divided by 15.
    QCOMPARE(form.cmdAction.widget()->geometry(), QRect(10, 10, 80, 30));
}

// The class has Q_OBJECT in a source file, so its meta-object code has to be included here, after
// the class. Without it the program would not link.
PLENVAR_TEST_MAIN(FormsTest)
#include "FormsTest.moc"
