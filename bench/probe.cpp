// plenvar-probe: starts one program on the current X display and watches it.
//
//   plenvar-probe [options] -- PROGRAM [ARGUMENTS...]
//
// It prints key=value lines on standard output. It always waits for the
// program's first top-level window to map:
//   start_ns                   CLOCK_MONOTONIC just before the fork, to line up traces
//   mapped_ms                  from the fork to the window's MapNotify
//   hwm_kib                    the program's VmHWM read at that MapNotify
//   main_thread_cpu_at_map_ms  processor time of its main thread by then
//   created_ms                 from the fork to the window's CreateNotify
// Options add phases, in this order:
//   --press-alt-r        once that window has the input focus, press Alt+R (XTest): key_ms
//   --title TEXT         wait for a top-level whose _NET_WM_NAME contains TEXT: title_ms
//   --idle SECONDS       let it idle (after 3 s to settle, away from a minute's turn):
//                        wakeups (voluntary context switches of the main thread),
//                        involuntary, cpu_ms (the whole process)
//   --timer-log FILE     with --idle: the lines of FILE (libtimer-log.so) within that
//                        span, as timer_events and one timer=RECEIVER:COUNT per receiver
//   --more-pages LIST    open further page windows, LIST being cumulative counts such
//                        as 1,10,50; the memory of the process tree before and after
//                        each: pages_base_*, pages_K_pss_kib, pages_K_rss_kib,
//                        pages_K_processes, pages_K_pss_kib_KIND (main, or the
//                        helper's --type)
//   --open-by activate|ctrl-n
//                        how a further page opens: activating the first window and
//                        then the page's frame again (the launcher), or Ctrl+N in the
//                        frame (the bare web view program)
// Every wait is bounded; the program and everything it started are killed at
// the end. Exit status 0 when every phase finished, 1 otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    bool pressAltR = false;
    std::string title;
    double idleSeconds = 0;
    std::string timerLog;
    std::vector<int> morePages;
    std::string openBy = "activate";
    std::vector<char *> command;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: plenvar-probe [--press-alt-r] [--title TEXT] [--idle SECONDS] "
                         "[--timer-log FILE] [--more-pages 1,10,50] [--open-by activate|ctrl-n] "
                         "-- PROGRAM [ARGUMENTS...]\n");
    std::exit(2);
}

Options parse(int argc, char **argv)
{
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (argument == "--") {
            ++i;
            break;
        } else if (argument == "--press-alt-r") {
            options.pressAltR = true;
        } else if (argument == "--title") {
            options.title = value();
        } else if (argument == "--idle") {
            options.idleSeconds = std::stod(value());
        } else if (argument == "--timer-log") {
            options.timerLog = value();
        } else if (argument == "--more-pages") {
            std::stringstream list(value());
            for (std::string count; std::getline(list, count, ',');)
                options.morePages.push_back(std::stoi(count));
            if (!std::ranges::is_sorted(options.morePages) || options.morePages.empty()
                || options.morePages.front() < 1)
                usage();
        } else if (argument == "--open-by") {
            options.openBy = value();
            if (options.openBy != "activate" && options.openBy != "ctrl-n")
                usage();
        } else {
            usage();
        }
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty() || ((options.idleSeconds > 0 || !options.morePages.empty()) && options.title.empty()))
        usage();
    options.command.push_back(nullptr);
    return options;
}

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A field of a /proc status file, such as "VmHWM" (kB) or "voluntary_ctxt_switches".
long long statusField(const std::string &path, const std::string &field)
{
    std::ifstream status(path);
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atoll(line.c_str() + field.size() + 1);
    }
    return -1;
}

// User and system processor time of a process, all its threads, in ms.
double processorMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // utime and stime are the 14th and 15th fields; the state is the 3rd.
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    long long user = 0, system = 0;
    fields >> user >> system;
    return (user + system) * 1000.0 / sysconf(_SC_CLK_TCK);
}

std::vector<pid_t> processTree(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            // The name in parentheses may hold blanks; the parent follows the state.
            const auto close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            parents[pid] = parent;
        }
        closedir(proc);
    }
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto &[pid, parent] : parents) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

struct Memory {
    long long pssKib = 0;
    long long rssKib = 0;
    int processes = 0;
    // PSS by kind of process: "main", or the --type= of an engine helper.
    std::map<std::string, long long> pssKibByKind;
};

std::string processKind(pid_t pid, pid_t root)
{
    if (pid == root)
        return "main";
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(file)), {});
    std::stringstream arguments(line);
    for (std::string argument; std::getline(arguments, argument, '\0');) {
        if (argument.rfind("--type=", 0) == 0)
            return argument.substr(7);
    }
    return "other";
}

Memory treeMemory(pid_t root)
{
    Memory memory;
    for (pid_t pid : processTree(root)) {
        const std::string base = "/proc/" + std::to_string(pid);
        const long long pss = statusField(base + "/smaps_rollup", "Pss");
        const long long rss = statusField(base + "/status", "VmRSS");
        if (rss < 0)
            continue;
        memory.pssKib += std::max(pss, 0LL);
        memory.pssKibByKind[processKind(pid, root)] += std::max(pss, 0LL);
        memory.rssKib += rss;
        ++memory.processes;
    }
    return memory;
}

int ignoreXErrors(Display *, XErrorEvent *)
{
    // Windows come and go while they are looked at; a stale one is skipped.
    return 0;
}

using FakeKeyEvent = int (*)(Display *, unsigned int, Bool, unsigned long);

class Probe {
public:
    explicit Probe(Options options) : options_(std::move(options)) {}
    ~Probe()
    {
        if (display_)
            XCloseDisplay(display_);
    }

    int run()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            std::fprintf(stderr, "plenvar-probe: no X display\n");
            return 1;
        }
        XSetErrorHandler(ignoreXErrors);
        root_ = DefaultRootWindow(display_);
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
        utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
        activeAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);

        start_ = Clock::now();
        std::printf("start_ns=%lld\n", monotonicNs());
        std::fflush(stdout);
        child_ = fork();
        if (child_ < 0)
            return 1;
        if (child_ == 0) {
            setpgid(0, 0);
            execvp(options_.command[0], options_.command.data());
            std::fprintf(stderr, "plenvar-probe: cannot start %s: %s\n", options_.command[0], std::strerror(errno));
            _exit(127);
        }
        setpgid(child_, child_);

        const bool finished = phases();
        stop();
        return finished ? 0 : 1;
    }

private:
    double sinceStartMs() const
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }

    bool phases()
    {
        if (!waitFor([&] { return firstWindow_ != None; }, 30s, "the first window to map"))
            return false;
        std::printf("mapped_ms=%.1f\nhwm_kib=%lld\nmain_thread_cpu_at_map_ms=%.1f\ncreated_ms=%.1f\n", mappedMs_,
                    hwmAtMapKib_, mainThreadCpuAtMapMs_, createdMs_[firstWindow_]);

        if (options_.pressAltR) {
            if (!waitFor([&] { return hasFocus(firstWindow_); }, 10s, "the first window to take the focus"))
                return false;
            pressKey(XK_r, XK_Alt_L);
            std::printf("key_ms=%.1f\n", sinceStartMs());
        }
        if (options_.title.empty())
            return true;
        if (!waitFor([&] { return pageWindow_ != None; }, 60s, "a caption with the page's title"))
            return false;
        std::printf("title_ms=%.1f\n", titleMs_);
        std::fflush(stdout);

        if (options_.idleSeconds > 0 && !idle())
            return false;
        if (!options_.morePages.empty() && !morePages())
            return false;
        return true;
    }

    // Runs the event loop until the condition holds, the program ends or the
    // time runs out.
    bool waitFor(const std::function<bool()> &condition, Clock::duration limit, const char *what)
    {
        const auto deadline = Clock::now() + limit;
        while (!condition()) {
            if (exited()) {
                std::fprintf(stderr, "plenvar-probe: the program ended while waiting for %s\n", what);
                return false;
            }
            if (Clock::now() >= deadline) {
                if (*what)
                    std::fprintf(stderr, "plenvar-probe: timed out waiting for %s\n", what);
                return false;
            }
            if (!XPending(display_)) {
                pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
                // A short poll: the focus is asked for, not announced.
                poll(&descriptor, 1, 1);
            }
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
        }
        return true;
    }

    void handle(const XEvent &event)
    {
        switch (event.type) {
        case CreateNotify:
            if (event.xcreatewindow.parent == root_ && !event.xcreatewindow.override_redirect)
                track(event.xcreatewindow.window);
            break;
        case MapNotify:
            if (event.xmap.event == event.xmap.window && tracked_.contains(event.xmap.window))
                mapped(event.xmap.window);
            break;
        case PropertyNotify:
            if (event.xproperty.atom == nameAtom_ || event.xproperty.atom == XA_WM_NAME)
                nameChanged(event.xproperty.window);
            break;
        default:
            break;
        }
    }

    void track(Window window)
    {
        tracked_.insert(window);
        createdMs_.emplace(window, sinceStartMs());
        XSelectInput(display_, window, StructureNotifyMask | PropertyChangeMask);
        // It may have mapped before this client asked to hear of it.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state != IsUnmapped)
            mapped(window);
    }

    bool ours(Window window)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        bool result = false;
        if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success && data && count == 1 && format == 32)
            result = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data)) == child_;
        if (data)
            XFree(data);
        return result;
    }

    std::string name(Window window)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        std::string result;
        if (XGetWindowProperty(display_, window, nameAtom_, 0, 4096, False, utf8Atom_, &type, &format, &count,
                               &after, &data) == Success && data && format == 8)
            result.assign(reinterpret_cast<char *>(data), count);
        if (data)
            XFree(data);
        return result;
    }

    void mapped(Window window)
    {
        if (firstWindow_ != None || !ours(window))
            return;
        // Read first, before anything else can run in this process.
        hwmAtMapKib_ = statusField("/proc/" + std::to_string(child_) + "/status", "VmHWM");
        mappedMs_ = sinceStartMs();
        std::ifstream schedstat("/proc/" + std::to_string(child_) + "/schedstat");
        long long onCpuNs = -1;
        schedstat >> onCpuNs;
        mainThreadCpuAtMapMs_ = onCpuNs / 1e6;
        firstWindow_ = window;
        nameChanged(window);
    }

    void nameChanged(Window window)
    {
        if (options_.title.empty() || !tracked_.contains(window) || !ours(window))
            return;
        const bool showsTitle = name(window).find(options_.title) != std::string::npos;
        if (window == pageWindow_ && pageWindowWatch_) {
            if (!showsTitle)
                pageWindowWatch_->sawOther = true;
            else if (pageWindowWatch_->sawOther)
                pageWindowWatch_->done = true;
            ++pageWindowWatch_->changes;
        }
        if (showsTitle && pageWindow_ == None) {
            titleMs_ = sinceStartMs();
            pageWindow_ = window;
        }
    }

    bool hasFocus(Window window)
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        // The focus may lie on a child window of the top-level.
        while (focus != None && focus != PointerRoot && focus != root_) {
            if (focus == window)
                return true;
            Window rootOfTree, parent;
            Window *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, focus, &rootOfTree, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            focus = parent;
        }
        return false;
    }

    void pressKey(KeySym key, KeySym modifier)
    {
        if (!fakeKey_) {
            void *xtest = dlopen("libXtst.so.6", RTLD_NOW);
            fakeKey_ = xtest ? reinterpret_cast<FakeKeyEvent>(dlsym(xtest, "XTestFakeKeyEvent")) : nullptr;
            if (!fakeKey_) {
                std::fprintf(stderr, "plenvar-probe: no XTest (libXtst.so.6)\n");
                return;
            }
        }
        const KeyCode modifierCode = XKeysymToKeycode(display_, modifier);
        const KeyCode keyCode = XKeysymToKeycode(display_, key);
        fakeKey_(display_, modifierCode, True, 0);
        fakeKey_(display_, keyCode, True, 0);
        fakeKey_(display_, keyCode, False, 0);
        fakeKey_(display_, modifierCode, False, 0);
        XFlush(display_);
    }

    // Asks the window manager to activate a window, as a task bar does.
    void activate(Window window)
    {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = activeAtom_;
        message.xclient.format = 32;
        message.xclient.data.l[0] = 2;
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
        XFlush(display_);
    }

    // The window manager may drop a request that comes while it is busy with
    // another window: it is asked again each second, ten times at most.
    bool activateAndWait(Window window)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            activate(window);
            if (waitFor([&] { return hasFocus(window); }, 1s, ""))
                return true;
            if (exited())
                return false;
        }
        std::fprintf(stderr, "plenvar-probe: timed out waiting for the first window to take the focus\n");
        return false;
    }

    void settle(Clock::duration span)
    {
        waitFor([] { return false; }, span, "");
    }

    bool idle()
    {
        // The page has its title; let the load finish and every start-up
        // timer run out before the span begins.
        settle(3s);
        if (exited())
            return false;
        // The status bar's clock wakes once a minute just after it turns: the
        // span is kept clear of that moment.
        const auto spanMs = static_cast<long long>(options_.idleSeconds * 1000);
        for (int tries = 0; tries < 2; ++tries) {
            timespec wall{};
            clock_gettime(CLOCK_REALTIME, &wall);
            const long long intoMinuteMs = (wall.tv_sec % 60) * 1000 + wall.tv_nsec / 1'000'000;
            if (intoMinuteMs > 1000 && intoMinuteMs + spanMs < 59'000)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(61'000 - intoMinuteMs));
        }
        const std::string task = "/proc/" + std::to_string(child_) + "/task/" + std::to_string(child_) + "/status";
        const long long from = monotonicNs();
        const double processorBefore = processorMs(child_);
        const long long voluntaryBefore = statusField(task, "voluntary_ctxt_switches");
        const long long involuntaryBefore = statusField(task, "nonvoluntary_ctxt_switches");
        // The probe stays off the display meanwhile: no event of ours wakes the program.
        std::this_thread::sleep_for(std::chrono::milliseconds(spanMs));
        const long long voluntaryAfter = statusField(task, "voluntary_ctxt_switches");
        const long long involuntaryAfter = statusField(task, "nonvoluntary_ctxt_switches");
        const double processorAfter = processorMs(child_);
        const long long to = monotonicNs();
        if (voluntaryBefore < 0 || voluntaryAfter < 0)
            return false;
        std::printf("idle_s=%.2f\nwakeups=%lld\ninvoluntary=%lld\ncpu_ms=%.0f\n", (to - from) / 1e9,
                    voluntaryAfter - voluntaryBefore, involuntaryAfter - involuntaryBefore, processorAfter - processorBefore);
        if (!options_.timerLog.empty())
            summariseTimerLog(from, to);
        std::fflush(stdout);
        return true;
    }

    void summariseTimerLog(long long from, long long to)
    {
        std::ifstream log(options_.timerLog);
        std::map<std::string, int> counts;
        int total = 0;
        for (std::string line; std::getline(log, line);) {
            std::istringstream fields(line);
            long long at = 0;
            std::string receiver, objectName, parent, interval;
            if (!(fields >> at >> receiver >> objectName >> parent >> interval) || at < from || at > to)
                continue;
            ++counts[receiver + "/" + objectName + "/" + parent + "/" + interval];
            ++total;
        }
        std::printf("timer_events=%d\n", total);
        for (const auto &[key, count] : counts)
            std::printf("timer=%s:%d\n", key.c_str(), count);
    }

    // The memory of the process tree once it has stopped changing: the engine
    // frees and takes memory for a while after a page has its title.
    Memory settledMemory()
    {
        settle(1s);
        std::vector<long long> recent;
        Memory memory;
        const auto deadline = Clock::now() + 15s;
        while (Clock::now() < deadline) {
            memory = treeMemory(child_);
            recent.push_back(memory.pssKib);
            if (recent.size() >= 4) {
                const auto [low, high] = std::minmax_element(recent.end() - 4, recent.end());
                if (*high - *low <= std::max(*high / 200, 256LL))
                    break;
            }
            settle(250ms);
        }
        return memory;
    }

    bool morePages()
    {
        const Memory before = settledMemory();
        std::printf("pages_base_pss_kib=%lld\npages_base_rss_kib=%lld\npages_base_processes=%d\n", before.pssKib,
                    before.rssKib, before.processes);
        for (const auto &[kind, pss] : before.pssKibByKind)
            std::printf("pages_base_pss_kib_%s=%lld\n", kind.c_str(), pss);
        std::fflush(stdout);
        int opened = 0;
        for (int target : options_.morePages) {
            for (; opened < target; ++opened) {
                if (!openPage())
                    return false;
            }
            const Memory after = settledMemory();
            std::printf("pages_%d_pss_kib=%lld\npages_%d_rss_kib=%lld\npages_%d_processes=%d\n", target, after.pssKib,
                        target, after.rssKib, target, after.processes);
            for (const auto &[kind, pss] : after.pssKibByKind)
                std::printf("pages_%d_pss_kib_%s=%lld\n", target, kind.c_str(), pss);
            std::fflush(stdout);
        }
        return true;
    }

    // Opens one further page window and waits until it shows the page's title.
    bool openPage()
    {
        PageWindowWatch watch;
        if (options_.openBy == "activate") {
            if (!activateAndWait(firstWindow_))
                return false;
            pageWindowWatch_ = &watch;
            activate(pageWindow_);
        } else {
            if (!waitFor([&] { return hasFocus(pageWindow_); }, 10s, "the frame to take the focus"))
                return false;
            pageWindowWatch_ = &watch;
            pressKey(XK_n, XK_Control_L);
        }
        const bool shown = waitFor([&] { return watch.done; }, 30s, "a further page window's title");
        pageWindowWatch_ = nullptr;
        return shown;
    }

    bool exited()
    {
        if (!running_)
            return true;
        int status = 0;
        if (waitpid(child_, &status, WNOHANG) == child_)
            running_ = false;
        return !running_;
    }

    void stop()
    {
        std::vector<pid_t> tree = processTree(child_);
        kill(-child_, SIGKILL);
        for (pid_t pid : tree)
            kill(pid, SIGKILL);
        if (running_)
            waitpid(child_, nullptr, 0);
        running_ = false;
        // Orphans go to init, which reaps them; wait until they are gone.
        const auto deadline = Clock::now() + 5s;
        for (pid_t pid : tree) {
            while (pid != child_ && alive(pid) && Clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
        }
        std::fflush(stdout);
    }

    // A zombie counts as gone: its memory is already given back.
    static bool alive(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
    }

    struct PageWindowWatch {
        bool sawOther = false;
        bool done = false;
        int changes = 0;
    };

    Options options_;
    Display *display_ = nullptr;
    Window root_ = None;
    Atom pidAtom_ = None, nameAtom_ = None, utf8Atom_ = None, activeAtom_ = None;
    FakeKeyEvent fakeKey_ = nullptr;
    Clock::time_point start_;
    pid_t child_ = -1;
    bool running_ = true;
    std::set<Window> tracked_;
    std::map<Window, double> createdMs_;
    Window firstWindow_ = None;
    Window pageWindow_ = None;
    PageWindowWatch *pageWindowWatch_ = nullptr;
    double mappedMs_ = 0;
    double titleMs_ = 0;
    long long hwmAtMapKib_ = 0;
    double mainThreadCpuAtMapMs_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    return Probe(parse(argc, argv)).run();
}
