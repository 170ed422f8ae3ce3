// zemlo-sim: the controller board on pseudo-terminals, for running the
// programs without the hardware. See --help.

#include "zsimulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set by the signal handler and checked by the main loop after each poll. Since poll times out
// every 200 ms or returns early on a signal, a stop is seen within about that time.
volatile sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// Printed verbatim by --help / -h, which exits 0 before anything is started.
const char kHelp[] =
    "usage: zemlo-sim [options]\n"
    "\n"
    "Plays the dispenser's controller board on pseudo-terminals. Each port is a\n"
    "symlink in the link folder; open it at 38400 baud, 8N1:\n"
    "  ui      the controller's UI port: answers every command of the protocol\n"
    "  merch   the merchandiser port: the controller (0x0140) polls the display\n"
    "          (0x01C0) with 23 (status), F7 and FF and checks the replies\n"
    "  null-a, null-b   (with --null-modem) two ports wired to each other\n"
    "Point the programs at them with\n"
    "  TIDEWELL_EXTRA_SERIAL_PORTS=<dir>/ui:<dir>/merch\n"
    "\n"
    "options:\n"
    "  --dir DIR          folder of the port links (default: ./zemlo-sim)\n"
    "  --no-ui            no UI port\n"
    "  --no-merch         no merchandiser port\n"
    "  --null-modem       also the null-modem pair\n"
    "  --pace             send at the real line rate, 3840 bytes/s\n"
    "  --poll-period MS   time between merchandiser polls (default 250, 0 = none)\n"
    "  --vary MS          change readings (compressor, temperatures, viscosity,\n"
    "                     voltage) every MS milliseconds (default: never)\n"
    "  --control PATH     also read commands from the FIFO PATH (made if missing);\n"
    "                     each is noted, with its time, on standard error\n"
    "  --seed N           seed of the random changes and noise\n"
    "  --verbose          report every request and event on standard error\n"
    "  --help             this text\n"
    "\n"
    "commands, one per line on standard input or the FIFO; each answers a line\n"
    "starting with \"ok\" or \"error\":\n"
    "  status                         board state and ports\n"
    "  barrel <1-4> <state>           off cool spin defrost error supply-error purge\n"
    "                                 fill run startup brix motor-cal, or a number\n"
    "  system <state>                 unknown stop error off sleep wakeup defrost\n"
    "                                 debug run pre-sleep motor-cal, or a number\n"
    "  error raise <code>             active error plus an error-log entry\n"
    "  error clear <code>             clears it and stamps its log entry\n"
    "  error clear-log                empties the error log\n"
    "  unplug <port> | plug <port>    ui merch null-a null-b; unplug closes the\n"
    "                                 pseudo-terminal and removes its link\n"
    "  fault ui <name> [count] [value] [to <code>]\n"
    "      applies to the next count requests (default 1), or with \"to\" to\n"
    "      the next count requests of that command code (hex, e.g. 25):\n"
    "      no-answer bad-crc long short wrong-code echo no-end two-frames\n"
    "      noise [bytes, 8]  delay [ms, 1500]  slow [ms per byte, 20]\n"
    "      unplug [ms after the request, 0]  stale (at once: an old answer left\n"
    "      in the line)  none (disarms all)\n"
    "  fault merch <name> [count] [value]\n"
    "      applies to the next count polls: wrong-source unknown-code\n"
    "      short-status bad-crc foreign-destination, garbage [bytes of C0 01\n"
    "      before the poll, 4000] broken-start; silence [ms, 6000] stops\n"
    "      polling at once for that long; none disarms all\n"
    "  pacing on|off                  line-rate pacing\n"
    "  poll-period <ms>               merchandiser poll period\n"
    "  vary <ms>|off                  changing readings\n"
    "  journal [n]                    the last n UI requests (default 10)\n"
    "  polls [n]                      the last n merchandiser polls with latency\n"
    "  quit                           stop and remove the links\n";

// Reads the next argument as a whole decimal number that is not negative. For example, "--seed
// 12x" stops at 'x' and is refused, and "-5" is refused. When the value is missing, i is not
// advanced; otherwise i moves past the value even if it is refused. Either way main reports the
// option as bad and exits 2.
bool intArg(int argc, char** argv, int& i, long& value)
{
    if (i + 1 >= argc)
        return false;
    char* end = nullptr;
    value = strtol(argv[++i], &end, 10);
    return *end == 0 && value >= 0;
}

// Reads what is there on fd and runs every whole line; false on "quit".
// With note, each line also goes to standard error with the time it came:
// the answers alone do not tell whose command changed the board.
bool serve(int fd, std::string& pending, zsim::Simulator& sim, bool& eof, bool note = false)
{
    char buf[1024];
    // One read per call of at most 1024 bytes. On the nonblocking FIFO a read with nothing there
    // returns -1, which is treated like no data.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero bytes means end of file (stdin closed). The caller stops polling that descriptor, but
    // only unfinished text stays in pending.
    if (n == 0)
        eof = true;
    if (n <= 0)
        return true;
    pending.append(buf, size_t(n));
    // Runs every complete line. A tail with no newline stays in pending and is finished by a later
    // read.
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        // The time stamp uses local wall-clock time to the second.
        if (note) {
            const std::time_t t = std::time(nullptr);
            struct tm tm;
            char stamp[16] = "";
            localtime_r(&t, &tm);
            strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
            fprintf(stderr, "%s control: %s\n", stamp, line.c_str());
        }
        // Handled here, not by the simulator. Its "ok bye" answer is printed before the caller
        // stops the simulator and removes the links.
        if (line == "quit") {
            printf("ok bye\n");
            fflush(stdout);
            return false;
        }
        // Answers to FIFO commands also go to standard output, not back into the FIFO.
        printf("%s\n", sim.command(line).c_str());
        fflush(stdout);
    }
    // Caps the unfinished tail: more than 4096 bytes with no newline are dropped whole, and the
    // line in progress is lost.
    if (pending.size() > 4096)
        pending.clear();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    zsim::Options opt;
    // The default link folder is relative to the working directory.
    opt.dir = "zemlo-sim";
    std::string control;
    // An option whose value is missing or refused falls through to the bad-option branch, which
    // exits 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long v = 0;
        if (a == "--help" || a == "-h") {
            fputs(kHelp, stdout);
            return 0;
        } else if (a == "--dir" && i + 1 < argc) {
            opt.dir = argv[++i];
        } else if (a == "--no-ui") {
            opt.ui = false;
        } else if (a == "--no-merch") {
            opt.merch = false;
        } else if (a == "--null-modem") {
            opt.nullModem = true;
        } else if (a == "--pace") {
            opt.pacing = true;
        } else if (a == "--poll-period" && intArg(argc, argv, i, v)) {
            opt.merchPeriodMs = int(v);
        } else if (a == "--vary" && intArg(argc, argv, i, v)) {
            opt.varyMs = int(v);
        } else if (a == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else if (a == "--seed" && intArg(argc, argv, i, v)) {
            opt.seed = unsigned(v);
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else {
            fprintf(stderr, "zemlo-sim: bad option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    int controlFd = -1;
    if (!control.empty()) {
        // An existing path is accepted as is (EEXIST). The FIFO is made with mode 0600.
        if (::mkfifo(control.c_str(), 0600) != 0 && errno != EEXIST) {
            fprintf(stderr, "zemlo-sim: %s: %s\n", control.c_str(), strerror(errno));
            return 1;
        }
        // Opened for writing too, so that a writer closing never gives EOF.
        controlFd = ::open(control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (controlFd < 0) {
            fprintf(stderr, "zemlo-sim: %s: %s\n", control.c_str(), strerror(errno));
            return 1;
        }
    }

    // Built only after the FIFO is open, so a FIFO error exits before any pseudo-terminal exists.
    zsim::Simulator sim(opt);
    std::string error;
    if (!sim.start(&error)) {
        fprintf(stderr, "zemlo-sim: %s\n", error.c_str());
        return 1;
    }
    // Handlers are installed after start. SIGPIPE is ignored, so a write to a closed reader fails
    // with an error instead of killing the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    // Joined with ':' in the form the environment variable takes, UI port first.
    std::string ports;
    if (opt.ui)
        ports = sim.path(zsim::PortId::Ui);
    if (opt.merch)
        ports += (ports.empty() ? "" : ":") + sim.path(zsim::PortId::Merch);
    // "zemlo-sim ready" comes first, then one line per port and the variable assignment, flushed
    // so a script reading the pipe sees them at once.
    printf("zemlo-sim ready\n");
    if (opt.ui)
        printf("ui %s\n", sim.path(zsim::PortId::Ui).c_str());
    if (opt.merch)
        printf("merch %s\n", sim.path(zsim::PortId::Merch).c_str());
    if (opt.nullModem)
        printf("null-modem %s %s\n", sim.path(zsim::PortId::NullA).c_str(), sim.path(zsim::PortId::NullB).c_str());
    printf("TIDEWELL_EXTRA_SERIAL_PORTS=%s\n", ports.c_str());
    fflush(stdout);

    std::string fromStdin;
    std::string fromFifo;
    bool stdinOpen = true;
    while (!g_stop) {
        // poll ignores a descriptor of -1. After stdin's end, or with no --control, that slot is
        // skipped, and with both at -1 the call just waits out the 200 ms.
        pollfd fds[2] = {{stdinOpen ? 0 : -1, POLLIN, 0}, {controlFd, POLLIN, 0}};
        // A timeout, or an interruption by SIGINT/SIGTERM, loops back to the g_stop check.
        if (poll(fds, 2, 200) <= 0)
            continue;
        bool eof = false;
        // POLLHUP is included so that a closed stdin pipe is read, returns 0, and sets eof.
        if ((fds[0].revents & (POLLIN | POLLHUP)) && !serve(0, fromStdin, sim, eof))
            break;
        if (eof)
            stdinOpen = false; // run on, e.g. started in the background
        // Because the FIFO is held open for writing too, this read never reports end of file.
        if ((fds[1].revents & POLLIN) && !serve(controlFd, fromFifo, sim, eof, true))
            break;
    }
    // Reached on quit or a signal. The FIFO path is removed afterwards, even when it existed
    // before the program started.
    sim.stop();
    if (controlFd >= 0) {
        ::close(controlFd);
        ::unlink(control.c_str());
    }
    return 0;
}
