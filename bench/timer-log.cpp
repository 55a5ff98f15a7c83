// Preloaded into a program under test (LD_PRELOAD), it writes one line for
// each timer event that the main thread delivers, to the file named by
// PLENVAR_TIMER_LOG:
//   <CLOCK_MONOTONIC ns> <receiver class> <object name or -> <parent class or -> <QTimer interval or -1>
// so that the wake-ups of an idle program can be put down to their timers.
#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class TimerLog : public QObject {
public:
    explicit TimerLog(std::FILE *file) : file_(file) {}

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const QByteArray name = receiver->objectName().toUtf8();
            const QObject *parent = receiver->parent();
            const auto *timer = qobject_cast<const QTimer *>(receiver);
            std::fprintf(file_, "%lld %s %s %s %d\n",
                         static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec,
                         receiver->metaObject()->className(), name.isEmpty() ? "-" : name.constData(),
                         parent ? parent->metaObject()->className() : "-", timer ? timer->interval() : -1);
        }
        return false;
    }

private:
    std::FILE *file_;
};

void installTimerLog()
{
    const char *path = std::getenv("PLENVAR_TIMER_LOG");
    // The engine's helper processes inherit the environment: only the program
    // itself is logged.
    unsetenv("LD_PRELOAD");
    if (!path)
        return;
    std::FILE *file = std::fopen(path, "w");
    unsetenv("PLENVAR_TIMER_LOG");
    if (!file)
        return;
    std::setvbuf(file, nullptr, _IOLBF, 0);
    QCoreApplication::instance()->installEventFilter(new TimerLog(file));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installTimerLog)
