// The least a program can do to show the registration page as the launcher's
// browser does: a maximised MDI frame whose maximised child holds a web view,
// loading from the start. Ctrl+N opens one more such child on the same page,
// so that the memory of each further page can be compared.
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QUrl>
#include <QWebEngineView>

#include <unistd.h>

namespace {

void openPage(QMdiArea &area, const QUrl &address)
{
    auto *view = new QWebEngineView;
    QMdiSubWindow *child = area.addSubWindow(view);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle("Working...");
    QObject::connect(view, &QWebEngineView::titleChanged, child, &QWidget::setWindowTitle);
    child->showMaximized();
    view->load(address);
}

} // namespace

int main(int argc, char *argv[])
{
    // The same preconditions as the launcher's engine: Chromium will not start
    // as root with its sandbox on, and the engine wants shared contexts.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        qWarning("usage: bare-webengine ADDRESS");
        return 2;
    }
    const QUrl address(arguments.at(1));

    QMainWindow frame;
    frame.setWindowTitle("Plenvar");
    auto *area = new QMdiArea;
    frame.setCentralWidget(area);
    // Qt names a maximised child in the frame's title ("Plenvar - [title]")
    // only where the child's buttons go into a menu bar.
    frame.menuBar()->addAction("&Back", &application, &QCoreApplication::quit);
    auto *another = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &frame);
    QObject::connect(another, &QShortcut::activated, area, [area, address] { openPage(*area, address); });
    // The first view joins before the frame shows, so that Qt creates the
    // frame's window fit for it at once rather than re-creating it.
    openPage(*area, address);
    frame.showMaximized();
    return application.exec();
}
