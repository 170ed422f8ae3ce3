/*
 * Simulates the controller board behind up to four pseudo-terminals. The UI port answers
 * service-program requests from a Board, the merchandiser port sends timed polls and checks the
 * display's replies, and the two null-modem ports copy bytes to each other. One I/O thread runs
 * run(); each public method takes m_mutex, changes state and writes to the wake pipe so the thread
 * recomputes its deadlines. Output is queued per port as Out items that flush writes, optionally
 * paced one byte per byte time. Requests and polls are recorded in m_journal and m_polls, and
 * faults armed by inject change the next matching answer or poll.
 */
#include "zsimulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zsim {

using std::chrono::milliseconds;

namespace {

// Indexed by enum value: faultName, parseFault and portName use the array position, so the order
// must match UiFault, MerchFault and PortId.
const char* const kUiFaultNames[] = {"none", "no-answer", "bad-crc", "long", "short", "wrong-code", "echo",
                                     "noise", "stale", "delay", "slow", "two-frames", "no-end", "unplug"};
const char* const kMerchFaultNames[] = {"none", "silence", "wrong-source", "unknown-code", "short-status",
                                        "bad-crc", "foreign-destination", "garbage", "broken-start"};
const char* const kPortNames[] = {"ui", "merch", "null-a", "null-b"};

struct Named
{
    const char* name;
    uint8_t value;
};
// The names the barrel and system commands accept; parseNamed also takes plain numbers.
const Named kBarrelStates[] = {{"off", 0}, {"cool", 1}, {"spin", 2}, {"defrost", 3}, {"error", 4},
                               {"supply-error", 5}, {"purge", 6}, {"fill", 7}, {"run", 8},
                               {"startup", 10}, {"brix", 11}, {"motor-cal", 12}};
const Named kSystemStates[] = {{"unknown", 0}, {"stop", 1}, {"error", 2}, {"off", 3}, {"sleep", 4},
                               {"wakeup", 5}, {"defrost", 6}, {"debug", 7}, {"run", 8},
                               {"pre-sleep", 20}, {"motor-cal", 21}};

// A name is looked up first. Otherwise the text must be a whole number from 0 to 255 in any strtol
// base 0 form, so "12", "0x0c" and "014" all give 12.
template <size_t N>
bool parseNamed(const Named (&table)[N], const std::string& text, uint8_t& value)
{
    for (const Named& n : table) {
        if (text == n.name) {
            value = n.value;
            return true;
        }
    }
    char* end = nullptr;
    const long v = strtol(text.c_str(), &end, 0);
    // For an empty string strtol leaves end at the terminator, so the explicit empty check is what
    // rejects it.
    if (text.empty() || *end || v < 0 || v > 255)
        return false;
    value = uint8_t(v);
    return true;
}

// The whole text must parse and lie within lo..hi inclusive. value is written even when the check
// fails.
bool parseInt(const std::string& text, long lo, long hi, long& value)
{
    char* end = nullptr;
    value = strtol(text.c_str(), &end, 0);
    return !text.empty() && !*end && value >= lo && value <= hi;
}

// Lowercase, two digits per byte, no separators; for example, {0x0C, 0xFF} gives "0cff".
std::string hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        snprintf(buf, sizeof buf, "%02x", x);
        s += buf;
    }
    return s;
}

// The result is negative when b is earlier than a.
double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

const char* faultName(UiFault f) { return kUiFaultNames[int(f)]; }
const char* faultName(MerchFault f) { return kMerchFaultNames[int(f)]; }
const char* portName(PortId p) { return kPortNames[int(p)]; }

bool parseFault(const std::string& name, UiFault& f)
{
    for (size_t i = 0; i < sizeof kUiFaultNames / sizeof *kUiFaultNames; ++i) {
        if (name == kUiFaultNames[i]) {
            f = UiFault(i);
            return true;
        }
    }
    return false;
}

bool parseFault(const std::string& name, MerchFault& f)
{
    for (size_t i = 0; i < sizeof kMerchFaultNames / sizeof *kMerchFaultNames; ++i) {
        if (name == kMerchFaultNames[i]) {
            f = MerchFault(i);
            return true;
        }
    }
    return false;
}

bool parsePort(const std::string& name, PortId& p)
{
    for (int i = 0; i < kPortCount; ++i) {
        if (name == kPortNames[i]) {
            p = PortId(i);
            return true;
        }
    }
    return false;
}

// The random generator is seeded from the options, so noise bytes and reading changes repeat for a
// given seed.
Simulator::Simulator(Options options)
    : m_opt(std::move(options))
    , m_rng(m_opt.seed)
{
}

Simulator::~Simulator()
{
    stop();
}

std::string Simulator::path(PortId p) const
{
    return m_opt.dir + "/" + portName(p);
}

// Calling start while already running succeeds without doing anything. Both null-modem ports are
// made or neither is. mkdir errors are ignored, because a missing folder shows up as a link
// failure in plug.
bool Simulator::start(std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
        return true;
    if (m_opt.dir.empty()) {
        if (error)
            *error = "no folder for the port links";
        return false;
    }
    ::mkdir(m_opt.dir.c_str(), 0700);
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("pipe: ") + strerror(errno);
        return false;
    }
    const bool wanted[kPortCount] = {m_opt.ui, m_opt.merch, m_opt.nullModem, m_opt.nullModem};
    for (int i = 0; i < kPortCount; ++i) {
        if (!wanted[i])
            continue;
        m_ports[i] = std::make_unique<Port>(PortId(i), path(PortId(i)));
        if (!m_ports[i]->pty.plug(error)) {
            // Destroying the ports already made unplugs them, which removes their links again.
            m_ports = {};
            return false;
        }
    }
    const auto now = Clock::now();
    // The first poll and the first reading change come one full period after start.
    m_nextPoll = now + milliseconds(m_opt.merchPeriodMs);
    m_nextVary = now + milliseconds(m_opt.varyMs);
    m_silentUntil = now;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void Simulator::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        // run checks m_running under the same mutex, so clearing it here is seen on its next pass.
        m_running = false;
    }
    wake();
    // The join happens without the lock held, because run needs the lock to finish its pass. Ports
    // are destroyed only afterwards, so the thread never uses a freed port.
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& p : m_ports)
        p.reset();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

void Simulator::wake()
{
    // One byte in the nonblocking pipe ends the thread's ppoll. If the pipe is full, the failed
    // write does no harm, because bytes are already pending.
    if (m_wake[1] >= 0) {
        const char c = 1;
        (void)!::write(m_wake[1], &c, 1);
    }
}

void Simulator::say(const std::string& text) const
{
    if (m_opt.verbose)
        fprintf(stderr, "zemlo-sim: %s\n", text.c_str());
}

Clock::duration Simulator::byteGap() const
{
    if (!m_opt.pacing)
        return Clock::duration(0);
    // One byte time of the line. With pacing off the gap is zero, and flush writes whole items at
    // once.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kLineBytesPerSecond));
}

// --- ports -----------------------------------------------------------------

bool Simulator::plug(PortId p)
{
    // Plugging under the lock, then waking the thread, makes the next ppoll include the new
    // descriptor.
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool ok = plugLocked(p);
    wake();
    return ok;
}

bool Simulator::unplug(PortId p)
{
    // The wake makes the thread drop the closed descriptor from its poll set.
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool ok = unplugLocked(p);
    wake();
    return ok;
}

bool Simulator::isPlugged(PortId p) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = this->port(p);
    return port && port->pty.isPlugged();
}

// Queued output and half-parsed input belong to the old line and are discarded; pty.plug tears the
// old pair down itself.
bool Simulator::plugLocked(PortId p)
{
    Port* port = this->port(p);
    if (!port)
        return false;
    std::string error;
    port->out.clear();
    port->parser.reset();
    port->wantWrite = false;
    if (!port->pty.plug(&error)) {
        say(error);
        return false;
    }
    say(std::string("plugged ") + portName(p) + " " + port->pty.devicePath());
    return true;
}

// Returns false when the port does not exist or is already unplugged.
bool Simulator::unplugLocked(PortId p)
{
    Port* port = this->port(p);
    if (!port || !port->pty.isPlugged())
        return false;
    port->pty.unplug();
    port->out.clear();
    port->parser.reset();
    port->wantWrite = false;
    say(std::string("unplugged ") + portName(p));
    return true;
}

// Only queues the bytes; flush writes them at or after due. A nonzero pollSeq ties the item to a
// Poll, whose send time flush records when the last byte is written.
void Simulator::send(Port& port, Bytes bytes, Clock::time_point due, Clock::duration gap, uint64_t pollSeq)
{
    Out o;
    o.due = due;
    o.bytes = std::move(bytes);
    o.gap = gap;
    o.pollSeq = pollSeq;
    port.out.push_back(std::move(o));
}

// "Never" while nothing is queued or while waiting for POLLOUT, since in that case ppoll wakes the
// thread. Otherwise it is the next byte time of a started paced item, or the item's due time.
Clock::time_point Simulator::nextOutput(const Port& port) const
{
    if (port.out.empty() || port.wantWrite)
        return Clock::time_point::max();
    const Out& o = port.out.front();
    return o.started ? o.next : o.due;
}

// Writes queued items in order while the port is plugged. Unpaced items go out in as few writes as
// the pseudo-terminal accepts. Paced items release one byte per gap that has passed.
void Simulator::flush(Port& port, Clock::time_point now)
{
    while (!port.out.empty() && port.pty.isPlugged()) {
        Out& o = port.out.front();
        if (now < o.due)
            return;
        // An unplug action fires at its due time; unplugLocked also clears the queue, this item
        // included.
        if (o.unplugAfter) {
            unplugLocked(port.id);
            return;
        }
        // The longer of the item's own gap (the slow fault) and the line pacing.
        const Clock::duration gap = std::max(o.gap, byteGap());
        size_t count = o.bytes.size() - o.pos;
        if (gap.count() > 0) {
            if (!o.started) {
                o.started = true;
                // Starting one gap in the past lets a late wake-up send at most two bytes at once.
                // For example, with a 1 ms gap and an item due 10 ms ago, it sends two bytes
                // instead of eleven.
                o.next = std::max(o.due, now - gap); // no burst after a late wake-up
            }
            count = 0;
            while (o.pos + count < o.bytes.size() && o.next <= now) {
                ++count;
                o.next += gap;
            }
            if (count == 0)
                return;
        }
        const ssize_t n = ::write(port.pty.masterFd(), o.bytes.data() + o.pos, count);
        if (n < 0) {
            // A full pseudo-terminal or a signal waits for POLLOUT, and the byte times claimed for
            // unsent bytes are given back so pacing resumes from here. Any other error discards
            // the item.
            if (errno == EAGAIN || errno == EINTR) {
                port.wantWrite = true;
                if (gap.count() > 0)
                    o.next -= gap * long(count);
                return;
            }
            say(std::string("write ") + portName(port.id) + ": " + strerror(errno));
            port.out.pop_front();
            continue;
        }
        // An unpaced partial write waits for POLLOUT. A paced one only rolls back its byte times
        // and tries again on the next pass.
        port.wantWrite = size_t(n) < count && gap.count() == 0;
        if (gap.count() > 0 && size_t(n) < count)
            o.next -= gap * long(count - size_t(n));
        o.pos += size_t(n);
        if (o.pos < o.bytes.size())
            return;
        // done with this item
        if (o.pollSeq) {
            // The search runs from the newest poll, since the matching poll was almost always
            // added last.
            for (auto it = m_polls.rbegin(); it != m_polls.rend(); ++it) {
                if (it->seq == o.pollSeq) {
                    it->sent = true;
                    it->sentAt = now;
                    break;
                }
            }
        }
        // With pacing, the next item cannot start before the line is free, so back-to-back items
        // keep the byte pace.
        const Clock::time_point lineFree = o.started ? o.next : now;
        port.out.pop_front();
        if (!port.out.empty() && byteGap().count() > 0)
            port.out.front().due = std::max(port.out.front().due, lineFree);
    }
}

void Simulator::readPort(Port& port, Clock::time_point now)
{
    uint8_t buf[4096];
    for (;;) {
        if (!port.pty.isPlugged())
            return;
        // The master is nonblocking, so the loop reads until nothing is left, or until an error
        // such as the program's side being closed.
        const ssize_t n = ::read(port.pty.masterFd(), buf, sizeof buf);
        if (n <= 0)
            return;
        switch (port.id) {
        case PortId::Ui:
        case PortId::Merch: {
            std::vector<Frame> frames;
            port.parser.feed(buf, size_t(n), now, frames);
            for (Frame& f : frames) {
                if (port.id == PortId::Ui)
                    handleUiFrame(port, f, now);
                else
                    handleMerchFrame(f, now);
            }
            break;
        }
        case PortId::NullA:
        case PortId::NullB: {
            // Bytes received on one null-modem port are queued out of the other as they are. A
            // backlog of more than 2048 unread bytes there is thrown away first, so a partner that
            // never reads cannot fill the line.
            Port* other = this->port(port.id == PortId::NullA ? PortId::NullB : PortId::NullA);
            if (other && other->pty.isPlugged()) {
                other->pty.dropUnread(2048);
                send(*other, Bytes(buf, buf + n), now);
            }
            break;
        }
        }
    }
}

// --- UI port ---------------------------------------------------------------

UiFault Simulator::takeUiFault(int& value, int code)
{
    // Starts at 1 to skip None. The lowest-numbered armed fault wins, and a code of -1 matches any
    // command. Each match uses up one count.
    for (size_t i = 1; i < m_uiFaults.size(); ++i) {
        Armed& a = m_uiFaults[i];
        if (a.count > 0 && (a.code < 0 || a.code == code)) {
            --a.count;
            value = a.value;
            return UiFault(i);
        }
    }
    return UiFault::None;
}

// Every frame gets a journal entry, even one with a bad CRC or wrong addresses. Only a valid frame
// addressed to the board from the program is answered and uses up a fault.
void Simulator::handleUiFrame(Port& port, Frame& f, Clock::time_point now)
{
    Request r;
    r.seq = ++m_requestSeq;
    r.payload = f.payload;
    r.first = f.first;
    r.last = f.last;
    r.wireBytes = f.wireBytes;
    r.crcOk = f.crcOk;
    r.addressed = f.destination == kController && f.source == kProgram;

    if (r.crcOk && r.addressed) {
        int value = -1;
        const UiFault fault = takeUiFault(value, f.payload.empty() ? -1 : int(f.payload[0]));
        if (fault != UiFault::None)
            r.fault = faultName(fault);
        Bytes resp;
        bool has = m_board.answer(f.payload, resp, now);

        Clock::time_point due = now;
        // With pacing, the reply cannot start before the request itself has finished on the wire.
        // For example, a 12-byte request with byte time g gives first + 12g.
        if (byteGap().count() > 0) // the request itself took its wire time
            due = std::max(now, f.first + byteGap() * long(f.wireBytes));
        Clock::duration gap(0);
        RawFrame raw = rawFrame(kProgram, kController, resp);
        Bytes bytes;
        Bytes prefix;

        switch (fault) {
        case UiFault::None:
        case UiFault::Stale:
            break;
        case UiFault::NoAnswer:
            has = false;
            break;
        case UiFault::Unplug: {
            has = false;
            Out action;
            // The answer is suppressed, and the port is unplugged value milliseconds later; a
            // negative value means at once.
            action.due = now + milliseconds(std::max(value, 0));
            action.unplugAfter = true;
            port.out.push_back(std::move(action));
            break;
        }
        case UiFault::BadCrc:
            // The low bit of the CRC is flipped after it is computed, so the frame is otherwise
            // intact.
            raw.crc ^= 0x01;
            break;
        case UiFault::Long:
            // The CRC is recomputed after the payload changes, so only the length is wrong; the
            // short fault does the same.
            resp.push_back(0x00);
            raw = rawFrame(kProgram, kController, resp);
            break;
        case UiFault::Short:
            if (!resp.empty())
                resp.pop_back();
            raw = rawFrame(kProgram, kController, resp);
            break;
        case UiFault::WrongCode:
            resp[0] = f.payload[0];
            raw = rawFrame(kProgram, kController, resp);
            break;
        case UiFault::Echo:
            // The addresses are swapped, so the reply looks like the program's own request.
            raw = rawFrame(kController, kProgram, resp);
            break;
        case UiFault::Noise: {
            // Values from 0 to 0xBF, excluding kEscape, so the noise has no start, end or escape
            // byte and cannot open or corrupt a frame; the default is 8 bytes.
            std::uniform_int_distribution<int> any(0x00, 0xBF);
            for (int i = 0; i < (value < 0 ? 8 : value); ++i) {
                int b;
                do
                    b = any(m_rng);
                while (b == kEscape);
                prefix.push_back(uint8_t(b));
            }
            break;
        }
        case UiFault::Delay:
            // The default delay is 1500 ms; the slow fault's default byte gap below is 20 ms.
            due += milliseconds(value < 0 ? 1500 : value);
            break;
        case UiFault::Slow:
            gap = milliseconds(value < 0 ? 20 : value);
            break;
        case UiFault::TwoFrames:
        case UiFault::NoEnd:
            break;
        }
        if (has) {
            // The no-end fault leaves out the end byte. Two-frames repeats the encoded frame in
            // the same queued item, noise prefix excepted.
            raw.withEnd = fault != UiFault::NoEnd;
            bytes = prefix;
            const Bytes frame = encodeRaw(raw);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
            if (fault == UiFault::TwoFrames)
                bytes.insert(bytes.end(), frame.begin(), frame.end());
            send(port, std::move(bytes), due, gap);
            r.answered = true;
        }
    }
    // Appending to the journal and notifying is what lets waitForRequests return.
    say("ui request " + hex(r.payload) + (r.fault.empty() ? "" : " fault " + r.fault)
        + (r.answered ? "" : " (no answer)"));
    m_journal.push_back(std::move(r));
    m_changed.notify_all();
}

// --- merchandiser port -----------------------------------------------------

MerchFault Simulator::takeMerchFault(int& value)
{
    // Starts at 2 because Silence does not wait for a poll: inject applies it at once by moving
    // m_silentUntil.
    for (size_t i = 2; i < m_merchFaults.size(); ++i) { // silence acts at once
        Armed& a = m_merchFaults[i];
        if (a.count > 0) {
            --a.count;
            value = a.value;
            return MerchFault(i);
        }
    }
    return MerchFault::None;
}

void Simulator::sendPoll(Clock::time_point now)
{
    Port* port = this->port(PortId::Merch);
    if (!port || !port->pty.isPlugged())
        return;
    // Old unread replies are trimmed, so a display that never reads cannot block the line.
    port->pty.dropUnread(2048);
    // Like the controller, one poll at a time: whatever was not answered by
    // now counts as unanswered, so a late reply is never taken for the next.
    closePolls(now, true);
    static const uint8_t kCycle[] = {0x23, 0xF7, 0x23, 0xFF};
    // The slot counter walks the four-entry cycle, so code 0x23 is polled every second time.
    const uint8_t code = kCycle[m_pollSlot++ % (sizeof kCycle)];

    int value = -1;
    const MerchFault fault = takeMerchFault(value);
    Poll p;
    p.seq = ++m_pollSeq;
    uint16_t destination = kDisplay;
    uint16_t source = kController;
    // A 0x23 poll carries the full status; the other codes are sent alone.
    Bytes payload = code == 0x23 ? m_board.statusPoll() : Bytes{code};
    bool badCrc = false;
    Bytes before; // line noise ahead of the poll, in the same piece
    switch (fault) {
    case MerchFault::None:
    case MerchFault::Silence:
        break;
    case MerchFault::WrongSource:
        payload = m_board.statusPoll();
        source = 0x0141;
        // Faults that clear expectReply mark polls the display must ignore; a reply to one counts
        // as a failure.
        p.expectReply = false;
        break;
    case MerchFault::UnknownCode:
        payload = {0x42};
        p.expectReply = false;
        break;
    case MerchFault::ShortStatus:
        payload = {0x23, m_board.sysState};
        break;
    case MerchFault::BadCrc:
        payload = m_board.statusPoll();
        badCrc = true;
        p.expectReply = false;
        break;
    case MerchFault::ForeignDestination:
        payload = m_board.statusPoll();
        destination = 0x01C1;
        p.expectReply = false;
        break;
    case MerchFault::Garbage:
        // value counts bytes, and each pair is a start byte and 0x01, so the default 4000 gives
        // 2000 pairs.
        for (int i = 0; i < (value < 0 ? 4000 : value) / 2; ++i)
            before.insert(before.end(), {kStart, 0x01});
        break;
    case MerchFault::BrokenStart:
        // The same bytes every time: a frame cut off after its first address
        // byte, then a poll for another display, which nobody answers.
        before = {kStart, 0x01};
        payload = m_board.statusPoll();
        destination = 0x01C1;
        p.expectReply = false;
        break;
    }
    RawFrame raw = rawFrame(destination, source, payload);
    if (badCrc)
        raw.crc ^= 0x01;
    p.payload = payload;
    if (fault != MerchFault::None)
        p.fault = faultName(fault);
    // The poll record is capped: once it reaches 20000 entries, the oldest 10000 are discarded.
    if (m_polls.size() >= 20000)
        m_polls.erase(m_polls.begin(), m_polls.begin() + 10000);
    m_polls.push_back(p);
    Bytes wire = encodeRaw(raw);
    // The garbage or broken start goes ahead of the poll in the same queued item, so both reach
    // the display together.
    wire.insert(wire.begin(), before.begin(), before.end());
    send(*port, std::move(wire), now, Clock::duration(0), p.seq);
}

void Simulator::handleMerchFrame(const Frame& f, Clock::time_point now)
{
    // A reply must have a good CRC and go from the display to the board; anything else only raises
    // the bad-frame count.
    if (!f.crcOk || f.destination != kController || f.source != kDisplay) {
        ++m_badMerchFrames;
        say("merch bad frame " + hex(f.payload));
        return;
    }
    // The reply is matched to the oldest poll that was sent and is still open. sendPoll closes all
    // earlier polls first, so normally only the newest one qualifies.
    auto it = std::find_if(m_polls.begin(), m_polls.end(),
                           [](const Poll& p) { return p.sent && !p.replied && !p.closed; });
    if (it == m_polls.end()) {
        ++m_badMerchFrames;
        say("merch reply without a poll " + hex(f.payload));
        return;
    }
    Poll& p = *it;
    p.replied = true;
    p.closed = true;
    p.reply = f.payload;
    // Latency runs from the last poll byte written to the arrival of the reply's end byte;
    // replyStartMs runs to its start byte.
    p.latencyMs = msBetween(p.sentAt, f.last);
    p.replyStartMs = msBetween(p.sentAt, f.first);
    if (!p.expectReply) {
        p.problem = "reply to a poll that must be ignored";
        return;
    }
    Bytes expected;
    // The reply each poll code expects. A payload with any other first byte expects an empty
    // reply.
    switch (p.payload.empty() ? 0 : p.payload[0]) {
    case 0x23: expected = {0x22}; break;
    case 0xF7: expected = {0xF6, 0x0A, 0xFC, 0x01}; break;
    case 0xFF: expected = {0xFE}; break;
    }
    p.ok = f.payload == expected;
    if (!p.ok)
        p.problem = "unexpected reply " + hex(f.payload);
    (void)now;
}

// With all set, every open sent poll is closed. Otherwise only polls older than the reply window
// are closed. A poll that must be ignored counts as ok when it closes without a reply.
void Simulator::closePolls(Clock::time_point now, bool all)
{
    for (Poll& p : m_polls) {
        if (!p.sent || p.closed || (!all && now - p.sentAt < milliseconds(m_opt.replyWindowMs)))
            continue;
        p.closed = true;
        p.ok = !p.expectReply;
        if (p.expectReply)
            p.problem = "no reply";
    }
}

// --- the I/O thread --------------------------------------------------------

void Simulator::run()
{
    // The lock is held for the whole pass and released only during ppoll, so control calls change
    // state only between passes.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running) {
        Clock::time_point now = Clock::now();
        m_board.tick(now);
        if (m_opt.varyMs > 0 && now >= m_nextVary) {
            m_board.vary(m_rng);
            m_nextVary = now + milliseconds(m_opt.varyMs);
        }
        if (m_opt.merchPeriodMs > 0 && now >= m_nextPoll) {
            // Silence suppresses the poll, but the schedule still moves on by one period.
            if (now >= m_silentUntil)
                sendPoll(now);
            m_nextPoll = now + milliseconds(m_opt.merchPeriodMs);
        }
        closePolls(now);
        for (auto& p : m_ports) {
            if (p)
                flush(*p, now);
        }

        // The thread wakes at least once a second, earlier for the next poll, the next reading
        // change, a calibration end, a reply window or due port output.
        Clock::time_point wakeAt = now + milliseconds(1000);
        if (m_opt.merchPeriodMs > 0)
            wakeAt = std::min(wakeAt, m_nextPoll);
        if (m_opt.varyMs > 0)
            wakeAt = std::min(wakeAt, m_nextVary);
        for (int i = 0; i < kBarrels; ++i) {
            if (m_board.calibrating[i])
                wakeAt = std::min(wakeAt, m_board.calibrationEnd[i]);
        }
        for (const Poll& p : m_polls) {
            if (p.sent && !p.closed)
                wakeAt = std::min(wakeAt, p.sentAt + milliseconds(m_opt.replyWindowMs));
        }
        // fds[0] is the wake pipe. polled records each port with the descriptor it was polled on,
        // so that a replug in the meantime is detected.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
        std::vector<std::pair<Port*, int>> polled;
        for (auto& p : m_ports) {
            if (!p || !p->pty.isPlugged())
                continue;
            wakeAt = std::min(wakeAt, nextOutput(*p));
            const short events = short(POLLIN | (p->wantWrite ? POLLOUT : 0));
            fds.push_back({p->pty.masterFd(), events, 0});
            polled.emplace_back(p.get(), p->pty.masterFd());
        }
        lock.unlock();

        const auto wait = std::max(Clock::duration(0), wakeAt - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        // The wait is clamped at zero, so a passed deadline gives a poll that returns at once.
        struct timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        const int ready = ppoll(fds.data(), fds.size(), &ts, nullptr);

        lock.lock();
        // On a timeout or an error, nothing is read; the next pass handles its deadlines.
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            // The pipe is drained completely, so several wake bytes cause only one extra pass.
            while (::read(m_wake[0], buf, sizeof buf) > 0) {
            }
        }
        now = Clock::now();
        for (size_t i = 0; i < polled.size(); ++i) {
            Port* p = polled[i].first;
            // The port may have been unplugged (or replugged) meanwhile.
            if (!p->pty.isPlugged() || p->pty.masterFd() != polled[i].second)
                continue;
            const short rev = fds[i + 1].revents;
            // Once the line is writable, clearing wantWrite lets flush try again on the next pass.
            if (rev & POLLOUT)
                p->wantWrite = false;
            if (rev & POLLIN)
                readPort(*p, now);
        }
    }
}

// --- control ---------------------------------------------------------------

void Simulator::setPacing(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Changes the pacing of queued items as well as new ones, from the next flush on.
    m_opt.pacing = on;
    wake();
}

bool Simulator::pacing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opt.pacing;
}

void Simulator::setMerchPeriod(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative period becomes 0, and run sends no polls while the period is 0. The next poll
    // comes one full period from now.
    m_opt.merchPeriodMs = std::max(ms, 0);
    m_nextPoll = Clock::now() + milliseconds(m_opt.merchPeriodMs);
    wake();
}

void Simulator::setVary(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // 0 stops the reading changes; otherwise the next change comes one period from now.
    m_opt.varyMs = std::max(ms, 0);
    m_nextVary = Clock::now() + milliseconds(m_opt.varyMs);
    wake();
}

void Simulator::inject(UiFault f, int count, int value, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stale is not armed: it queues count whole, valid answer frames at once, without any request.
    if (f == UiFault::Stale) {
        // An answer left over in the line: a whole, valid versions frame.
        Port* p = port(PortId::Ui);
        if (p && p->pty.isPlugged()) {
            for (int i = 0; i < count; ++i)
                send(*p, encodeFrame(kProgram, kController, {0x00, 9, 9, 9, 9, 9, 9, 9, 9}), Clock::now());
        }
    } else if (f != UiFault::None) {
        // Arming a fault replaces any earlier arming of the same fault; None disarms every UI
        // fault.
        m_uiFaults[size_t(f)] = Armed{count, value, code};
    } else {
        m_uiFaults = {};
    }
    wake();
}

void Simulator::inject(MerchFault f, int count, int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Silence pauses polling for value milliseconds (6000 by default) and ignores count.
    if (f == MerchFault::Silence)
        m_silentUntil = Clock::now() + milliseconds(value < 0 ? 6000 : value);
    else if (f != MerchFault::None)
        m_merchFaults[size_t(f)] = Armed{count, value};
    else
        m_merchFaults = {};
    wake();
}

std::vector<Request> Simulator::journal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so callers can read it without holding the lock.
    return m_journal;
}

void Simulator::clearJournal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_journal.clear();
}

bool Simulator::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts every journal entry, including those made before the call; returns false on a
    // timeout.
    return m_changed.wait_for(lock, milliseconds(timeoutMs), [&] { return m_journal.size() >= n; });
}

std::vector<Poll> Simulator::polls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_polls;
}

void Simulator::clearPolls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The bad-frame count is reset together with the polls.
    m_polls.clear();
    m_badMerchFrames = 0;
}

size_t Simulator::badMerchFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_badMerchFrames;
}

// Splits the line on whitespace and returns one text reply that starts with "ok" or "error". An
// empty line is simply "ok". Only status takes the lock itself; the other verbs go through methods
// that do.
std::string Simulator::command(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;)
        w.push_back(t);
    if (w.empty())
        return "ok";
    const std::string& verb = w[0];
    long n = 0;

    if (verb == "status") {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string s = "ok " + m_board.describe() + " ports";
        for (const auto& p : m_ports) {
            if (p)
                s += std::string(" ") + portName(p->id) + (p->pty.isPlugged() ? "=plugged" : "=unplugged");
        }
        return s + (m_opt.pacing ? " pacing on" : " pacing off");
    }
    if (verb == "barrel" && w.size() == 3) {
        uint8_t state;
        // Barrels are numbered 1 to 4 here and 0 to 3 in Board.
        if (!parseInt(w[1], 1, kBarrels, n) || !parseNamed(kBarrelStates, w[2], state))
            return "error usage: barrel <1-4> <state>";
        withBoard([&](Board& b) { b.setBarrelState(int(n) - 1, state); });
        return "ok";
    }
    if (verb == "system" && w.size() == 2) {
        uint8_t state;
        if (!parseNamed(kSystemStates, w[1], state))
            return "error usage: system <state>";
        withBoard([&](Board& b) { b.sysState = state; });
        return "ok";
    }
    if (verb == "error" && w.size() >= 2) {
        if (w[1] == "clear-log" && w.size() == 2) {
            withBoard([](Board& b) { b.clearLog(); });
            return "ok";
        }
        // Codes run from 0 to 254, because raiseError ignores kNoError.
        if ((w[1] == "raise" || w[1] == "clear") && w.size() == 3 && parseInt(w[2], 0, 254, n)) {
            withBoard([&](Board& b) {
                if (w[1] == "raise")
                    b.raiseError(uint8_t(n));
                else
                    b.clearError(uint8_t(n));
            });
            return "ok";
        }
        return "error usage: error raise <code> | error clear <code> | error clear-log";
    }
    if ((verb == "unplug" || verb == "plug") && w.size() == 2) {
        PortId p;
        if (!parsePort(w[1], p))
            return "error no port " + w[1];
        const bool ok = verb == "plug" ? plug(p) : unplug(p);
        return ok ? "ok" : "error " + verb + " " + w[1] + " failed";
    }
    if (verb == "fault" && w.size() >= 3) {
        // A UI fault may end with "to <hex command code>".
        long code = -1;
        // A trailing "to <hex code>" is taken off first, so count and value keep their positions.
        // For example, "fault ui delay 2 500 to 0b" arms a 500 ms delay for the next two answers
        // to command 0x0B.
        if (w[1] == "ui" && w.size() >= 5 && w[w.size() - 2] == "to") {
            char* end = nullptr;
            code = std::strtol(w.back().c_str(), &end, 16);
            if (w.back().empty() || *end != '\0' || code < 0 || code > 0xFF)
                return "error bad command code " + w.back();
            w.resize(w.size() - 2);
        }
        long count = 1;
        long value = -1;
        // count defaults to 1. value defaults to -1, which each fault reads as its own default.
        if (w.size() >= 4 && !parseInt(w[3], 0, 1000000, count))
            return "error bad count";
        if (w.size() >= 5 && !parseInt(w[4], 0, 1000000, value))
            return "error bad value";
        if (w[1] == "ui") {
            UiFault f;
            if (!parseFault(w[2], f))
                return "error no ui fault " + w[2];
            inject(f, int(count), int(value), int(code));
            return "ok";
        }
        if (w[1] == "merch") {
            MerchFault f;
            if (!parseFault(w[2], f))
                return "error no merch fault " + w[2];
            inject(f, int(count), int(value));
            return "ok";
        }
        return "error usage: fault ui|merch <name> [count] [value] (ui: [to <code>])";
    }
    if (verb == "pacing" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        setPacing(w[1] == "on");
        return "ok";
    }
    if (verb == "poll-period" && w.size() == 2 && parseInt(w[1], 0, 3600000, n)) {
        setMerchPeriod(int(n));
        return "ok";
    }
    if (verb == "vary" && w.size() == 2) {
        // "off" becomes a period of 0, which setVary reads as stopped.
        if (w[1] == "off")
            n = 0;
        else if (!parseInt(w[1], 1, 3600000, n))
            return "error usage: vary <ms>|off";
        setVary(int(n));
        return "ok";
    }
    if (verb == "journal" && w.size() <= 2) {
        long last = 10;
        if (w.size() == 2 && !parseInt(w[1], 1, 1000000, last))
            return "error usage: journal [n]";
        const auto j = journal();
        std::string s = "ok " + std::to_string(j.size()) + " requests";
        // Shows the last n entries. The time shown is the gap from the end of the previous request
        // to the start of this one.
        for (size_t i = j.size() > size_t(last) ? j.size() - size_t(last) : 0; i < j.size(); ++i) {
            const Request& r = j[i];
            char t[64];
            snprintf(t, sizeof t, " +%.1fms", i ? msBetween(j[i - 1].last, r.first) : 0.0);
            s += "\n  #" + std::to_string(r.seq) + " " + hex(r.payload) + t
                + (r.crcOk ? "" : " bad-crc") + (r.addressed ? "" : " misaddressed")
                + (r.answered ? "" : " unanswered") + (r.fault.empty() ? "" : " fault=" + r.fault);
        }
        return s;
    }
    if (verb == "polls" && w.size() <= 2) {
        long last = 10;
        if (w.size() == 2 && !parseInt(w[1], 1, 1000000, last))
            return "error usage: polls [n]";
        const auto ps = polls();
        size_t ok = 0;
        // The count of polls answered as expected covers every recorded poll, not just the ones
        // listed.
        for (const Poll& p : ps)
            ok += p.closed && p.ok ? 1 : 0;
        std::string s = "ok " + std::to_string(ps.size()) + " polls, " + std::to_string(ok) + " as expected";
        for (size_t i = ps.size() > size_t(last) ? ps.size() - size_t(last) : 0; i < ps.size(); ++i) {
            const Poll& p = ps[i];
            char t[64];
            snprintf(t, sizeof t, " %.2fms", p.latencyMs);
            s += "\n  #" + std::to_string(p.seq) + " " + hex(p.payload) + (p.fault.empty() ? "" : " fault=" + p.fault)
                + (p.replied ? " reply " + hex(p.reply) + t : " no reply")
                + (p.closed ? (p.ok ? " ok" : " FAILED " + p.problem) : " open");
        }
        return s;
    }
    return "error unknown command: " + line;
}

} // namespace zsim
