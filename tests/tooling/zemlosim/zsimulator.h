#pragma once

// The controller board on the far end of pseudo-terminals, for the tests and
// for scripts/run:
// - the UI port answers every command from a Board model and journals each
//   request with its byte times;
// - the merchandiser port plays the controller (0x0140) polling the display
//   (0x01C0) with 0x23, 0xF7 and 0xFF on a schedule, checks the replies and
//   records their latency;
// - an optional null-modem pair of ports for the cable test;
// - fault injection on both ports, unplug and plug, and optional pacing at the
//   line rate (38400 baud = 3840 bytes/s).
// One I/O thread does all port work; every public call is thread-safe.

#include "zsimboard.h"
#include "zsimframe.h"
#include "zsimpty.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zsim {

enum class PortId { Ui = 0, Merch = 1, NullA = 2, NullB = 3 };
constexpr int kPortCount = 4;

// Faults of the UI port, each applied to the next request(s).
enum class UiFault {
    None,
    NoAnswer,   // the request is swallowed
    BadCrc,     // CRC byte wrong
    Long,       // one payload byte too many (CRC right)
    Short,      // one payload byte too few (CRC right)
    WrongCode,  // the command code instead of code - 1
    Echo,       // the request's header (01 40 55 55) instead of the response's
    Noise,      // bytes without meaning before the frame
    Stale,      // at once: an old answer left in the line before the request
    Delay,      // the answer after ms
    Slow,       // the answer one byte every ms
    TwoFrames,  // the answer twice
    NoEnd,      // no end byte
    Unplug,     // no answer; the port is unplugged ms after the request
};

// Faults of the merchandiser port, each applied to the next poll(s).
enum class MerchFault {
    None,
    Silence,            // no polls for ms
    WrongSource,        // a status poll from 0x0141
    UnknownCode,        // a poll with code 0x42
    ShortStatus,        // a status poll of only 23 and the system state
    BadCrc,             // a status poll with a wrong CRC
    ForeignDestination, // a status poll to 0x01C1
    Garbage,            // value bytes (4000) of C0 01 in one piece before the poll
    BrokenStart,        // C0 01, then a status poll to 0x01C1 (the same bytes each time)
};

const char* faultName(UiFault f);
const char* faultName(MerchFault f);
bool parseFault(const std::string& name, UiFault& f);
bool parseFault(const std::string& name, MerchFault& f);
const char* portName(PortId p);
bool parsePort(const std::string& name, PortId& p);

// One request seen on the UI port.
struct Request
{
    uint64_t seq = 0;
    Bytes payload;               // unescaped, command code first
    Clock::time_point first;     // arrival of its start byte
    Clock::time_point last;      // arrival of its end byte
    size_t wireBytes = 0;
    bool crcOk = false;
    bool addressed = false;      // to the controller from the program
    bool answered = false;       // an answer (maybe a faulty one) was sent
    std::string fault;           // fault applied, or empty
};

// One poll on the merchandiser port and what came back.
struct Poll
{
    uint64_t seq = 0;
    Bytes payload;
    std::string fault;
    bool sent = false;
    Clock::time_point sentAt;    // last byte written
    bool expectReply = true;
    bool replied = false;
    Bytes reply;
    double latencyMs = -1;       // end of the poll to end of the reply
    double replyStartMs = -1;    // end of the poll to the start of the reply
    bool closed = false;         // reply window over
    bool ok = false;             // behaved as expected (reply or no reply)
    std::string problem;
};

struct Options
{
    std::string dir;             // folder of the port links
    bool ui = true;
    bool merch = true;
    bool nullModem = false;
    bool pacing = false;
    int merchPeriodMs = 250;     // between polls; 0 stops polling
    int replyWindowMs = 200;     // a poll reply must come within this and
                                 // before the next poll
    int varyMs = 0;              // change the readings now and then; 0 = never
    unsigned seed = 1;
    bool verbose = false;        // events on standard error
};

class Simulator
{
public:
    static constexpr double kLineBytesPerSecond = 3840.0;

    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool start(std::string* error = nullptr);
    void stop();

    std::string path(PortId p) const;
    bool plug(PortId p);
    bool unplug(PortId p);
    bool isPlugged(PortId p) const;

    void setPacing(bool on);
    bool pacing() const;
    void setMerchPeriod(int ms);
    void setVary(int ms);

    // value is the fault's milliseconds (delay, slow, unplug, silence) or
    // byte count (noise); < 0 takes the default: delay 1500, slow 20,
    // unplug 0, noise 8, silence 6000. code >= 0: a UI fault applies only to
    // requests of that command code (the other requests pass untouched).
    void inject(UiFault f, int count = 1, int value = -1, int code = -1);
    void inject(MerchFault f, int count = 1, int value = -1);

    // Runs f on the board under the simulator's lock.
    template <typename F>
    auto withBoard(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_board);
    }

    std::vector<Request> journal() const;
    void clearJournal();
    // Waits until the journal holds n requests; false on time-out.
    bool waitForRequests(size_t n, int timeoutMs) const;

    std::vector<Poll> polls() const;
    void clearPolls();
    size_t badMerchFrames() const;

    // One line of the control language (see zemlo-sim --help); the answer
    // starts with "ok" or "error".
    std::string command(const std::string& line);

private:
    struct Out
    {
        Clock::time_point due;
        Bytes bytes;
        size_t pos = 0;
        Clock::duration gap{0};
        bool started = false;
        Clock::time_point next;
        bool unplugAfter = false;  // an action, not bytes
        uint64_t pollSeq = 0;      // marks this poll as sent when written
    };
    struct Port
    {
        Port(PortId i, std::string link)
            : id(i)
            , pty(std::move(link))
        {
        }
        PortId id;
        Pty pty;
        FrameParser parser;
        std::deque<Out> out;
        bool wantWrite = false;
    };
    struct Armed
    {
        int count = 0;
        int value = -1;
        int code = -1; // only requests of this command code; -1 every request
    };

    void run();
    void send(Port& port, Bytes bytes, Clock::time_point due, Clock::duration gap = Clock::duration(0),
              uint64_t pollSeq = 0);
    UiFault takeUiFault(int& value, int code);
    MerchFault takeMerchFault(int& value);
    void flush(Port& port, Clock::time_point now);
    Clock::time_point nextOutput(const Port& port) const;
    void readPort(Port& port, Clock::time_point now);
    void handleUiFrame(Port& port, Frame& f, Clock::time_point now);
    void handleMerchFrame(const Frame& f, Clock::time_point now);
    void sendPoll(Clock::time_point now);
    void closePolls(Clock::time_point now, bool all = false);
    bool unplugLocked(PortId p);
    bool plugLocked(PortId p);
    Clock::duration byteGap() const;
    void wake();
    void say(const std::string& text) const;
    Port* port(PortId p) { return m_ports[int(p)].get(); }
    const Port* port(PortId p) const { return m_ports[int(p)].get(); }

    Options m_opt;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::thread m_thread;
    bool m_running = false;
    int m_wake[2] = {-1, -1};
    std::array<std::unique_ptr<Port>, kPortCount> m_ports;

    Board m_board;
    std::mt19937 m_rng;
    std::vector<Request> m_journal;
    uint64_t m_requestSeq = 0;
    std::array<Armed, 16> m_uiFaults;
    std::array<Armed, 10> m_merchFaults;

    std::vector<Poll> m_polls;
    uint64_t m_pollSeq = 0;
    size_t m_pollSlot = 0;
    size_t m_badMerchFrames = 0;
    Clock::time_point m_nextPoll;
    Clock::time_point m_silentUntil;
    Clock::time_point m_nextVary;
};

} // namespace zsim
