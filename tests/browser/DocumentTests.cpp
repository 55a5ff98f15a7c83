/*
 * Checks the frame's document windows: their layout and caption at first show, their numbering,
 * how the text box follows a resize, and that input leaves them untouched. Each test opens the
 * frame through registerAndWaitForFirstPage(), which brings one document window and one page
 * window. DocumentShowRecorder watches events across the application, so it has to exist before
 * the windows it should record.
 */
#include "BrowserTest.h"

#include "frmBrowserMain.h"
#include "frmDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QTest>
#include <QTextEdit>

namespace {

// What each document window looked like at the moment it first showed, and
// any caption it took while on screen.
class DocumentShowRecorder : public QObject {
public:
    struct FirstShow {
        QString caption;
        QRect box;
        QSize client;
    };

    // Installed on the application, the filter sees events of objects that do not exist yet, such
    // as the windows opened later.
    DocumentShowRecorder() { qApp->installEventFilter(this); }

    std::vector<FirstShow> firstShows;
    QStringList captionsWhileVisible;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange)
            return false;
        // Page windows are subwindows too; the lack of a box named rtfText sorts them out.
        auto *window = qobject_cast<QMdiSubWindow *>(watched);
        auto *box = window ? window->findChild<QTextEdit *>("rtfText") : nullptr;
        if (!box)
            return false;
        // Only the first show counts; shown_ keeps a window that is hidden and shown again from
        // adding a second entry.
        if (event->type() == QEvent::Show && !shown_.contains(window)) {
            shown_.insert(window);
            firstShows.push_back({window->windowTitle(), box->geometry(), window->widget()->size()});
        } else if (event->type() == QEvent::WindowTitleChange && window->isVisible()) {
            captionsWhileVisible << window->windowTitle();
        }
        return false;
    }

private:
    QSet<QObject *> shown_;
};

QTextEdit *boxOf(frmDocument &document)
{
    return document.window()->findChild<QTextEdit *>("rtfText");
}

// Sizes the document window so that its client area is `client` pixels.
bool resizeClient(frmDocument &document, QSize client)
{
    QWidget *outer = document.window();
    QWidget *inner = document.clientWidget();
    // The difference between the outer and inner size is the window's border and title bar, which
    // the client size must be raised by.
    outer->resize(client + (outer->size() - inner->size()));
    return QTest::qWaitFor([&] { return inner->size() == client; }, 10000);
}

} // namespace

// 100 twips are 6.67 pixels, which the layer places at 7; ScaleWidth - 200
// twips is the client width less 13.33 pixels, placed as 13 less.
void BrowserTest::documentWindowIsLaidOutAndCaptionedBeforeItShows()
{
    DocumentShowRecorder recorder;
    QVERIFY(registerAndWaitForFirstPage());
    // Taken now, because openDocumentWindow() raises the count that the expected caption is built
    // from.
    const QString firstCaption = expectedDocumentCaption();
    // A second one, opened while the frame is already on screen.
    openDocumentWindow();

    QCOMPARE(recorder.firstShows.size(), size_t(2));
    QCOMPARE(recorder.firstShows[0].caption, firstCaption);
    QCOMPARE(recorder.firstShows[1].caption, expectedDocumentCaption());
    for (const auto &show : recorder.firstShows) {
        QVERIFY(show.client.width() > 13 && show.client.height() > 13);
        QCOMPARE(show.box, QRect(7, 7, show.client.width() - 13, show.client.height() - 13));
    }
    QVERIFY2(recorder.captionsWhileVisible.isEmpty(), qPrintable(recorder.captionsWhileVisible.join(", ")));
}

void BrowserTest::documentCaptionCountsInPlainDecimal()
{
    // Registering opens one document itself, hence the + 1; captions cannot return to 10 once the
    // count has passed it.
    if (documentsOpened_ + 1 > 10)
        QSKIP("the frame has opened ten document windows in this run already");
    QVERIFY(registerAndWaitForFirstPage());
    while (documentsOpened_ < 10)
        openDocumentWindow();

    const std::vector<frmDocument *> documents = documentWindows();
    QCOMPARE(documents.back()->caption(), QString("Document 10"));
    // Only windows of the current frame load are listed. If one document came before this test,
    // nine are open here and the first is number 10 - 9 + 1 = 2.
    const int firstNumber = 10 - int(documents.size()) + 1;
    for (size_t i = 0; i < documents.size(); ++i) {
        QCOMPARE(documents[i]->caption(), "Document " + QString::number(firstNumber + int(i)));
        QVERIFY(documents[i]->window()->isVisible());
        QVERIFY(!documents[i]->isEnabled());
    }
}

void BrowserTest::documentResizeKeepsBoxInsideClientArea_data()
{
    // Client sizes in whole pixels (15 twips each). Before each row the
    // client is 80 x 60 pixels (box 67 x 47, margin 605) and the margin is
    // then set to 1000 by hand, so a row shows whether the margin statement ran.
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<float>("margin");
    // The margin expected is the box width in twips less 400: 47 pixels are 705 twips, which gives
    // 305.
    QTest::newRow("900 x 705 twips") << QSize(60, 47) << QRect(7, 7, 47, 34) << 305.f;
    QTest::newRow("1500 x 1005 twips") << QSize(100, 67) << QRect(7, 7, 87, 54) << 905.f;
    // 150 - 200 is below zero, so the box keeps its 67 x 47 pixels and the margin is expected from
    // that old width: 1005 - 400 = 605.
    QTest::newRow("150 twips wide: move refused") << QSize(10, 47) << QRect(7, 7, 67, 47) << 605.f;
    QTest::newRow("195 twips wide: move refused") << QSize(13, 47) << QRect(7, 7, 67, 47) << 605.f;
    QTest::newRow("150 twips high: move refused") << QSize(80, 10) << QRect(7, 7, 67, 47) << 605.f;
    // 210 - 200 leaves 10 twips, which round to a box 1 pixel wide; 15 - 400 is negative, so the
    // margin stays at 1000.
    QTest::newRow("210 twips wide: margin refused") << QSize(14, 47) << QRect(7, 7, 1, 34) << 1000.f;
    QTest::newRow("450 twips wide: margin refused") << QSize(30, 47) << QRect(7, 7, 17, 34) << 1000.f;
}

void BrowserTest::documentResizeKeepsBoxInsideClientArea()
{
    QFETCH(QSize, client);
    QFETCH(QRect, box);
    QFETCH(float, margin);

    QVERIFY(registerAndWaitForFirstPage());
    frmDocument &document = *documentWindows().front();
    QVERIFY(resizeClient(document, QSize(80, 60)));
    QCOMPARE(boxOf(document)->geometry(), QRect(7, 7, 67, 47));
    QCOMPARE(document.rtfText.rightMargin(), 605.f);
    document.rtfText.setRightMargin(1000);

    QVERIFY(resizeClient(document, client));
    QCOMPARE(document.scaleWidth(), float(client.width() * 15));
    QCOMPARE(document.scaleHeight(), float(client.height() * 15));
    QCOMPARE(boxOf(document)->geometry(), box);
    QCOMPARE(document.rtfText.left(), float(box.left() * 15));
    QCOMPARE(document.rtfText.top(), float(box.top() * 15));
    QCOMPARE(document.rtfText.width(), float(box.width() * 15));
    QCOMPARE(document.rtfText.height(), float(box.height() * 15));
    QCOMPARE(document.rtfText.rightMargin(), margin);
    QVERIFY(boxOf(document)->toPlainText().isEmpty());
}

void BrowserTest::documentWindowIgnoresClicksAndKeys()
{
    QVERIFY(registerAndWaitForFirstPage());
    frmDocument &document = *documentWindows().front();
    QWidget *window = document.window();
    QTextEdit *box = boxOf(document);
    auto *area = frame().window()->findChild<QMdiArea *>();
    QMdiSubWindow *activeBefore = area->activeSubWindow();
    // The document must not be the active window beforehand; otherwise the last comparison could
    // not show that the clicks activate nothing.
    QVERIFY(activeBefore != window);
    // Gives Ctrl+V below something to paste, so an empty box proves that the key was ignored.
    QApplication::clipboard()->setText("pasted");

    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClicks(box, "typed text");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // Five pixels from the top, in the middle of the width, aims at the title bar rather than the
    // box.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() / 2, 5));
    QTest::keyClicks(window, "abc");

    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(!box->hasFocus());
    QVERIFY(!document.isEnabled());
    QVERIFY(!box->isEnabled());
    QCOMPARE(area->activeSubWindow(), activeBefore);
}
