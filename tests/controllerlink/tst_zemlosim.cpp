// The simulator itself, as later tests and scripts/run rely on it: the
// merchandiser poller with its faults and latency records, the null-modem
// pair, pacing at the line rate, unplug and plug, the control language and
// the zemlo-sim program.

#include "serialportnames.h"
#include "simfixture.h"
#include "testroot.h"
#include "zemlocrc.h"
#include "zsimframe.h"

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QtTest>

using zsim::MerchFault;
using zsim::PortId;

namespace {

// Turns a spaced hex literal such as "23 05 00" into raw bytes; the spaces are stripped first so
// expected frames can group their bytes by field.
QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Byte stuffing for frame content: the delimiters 0xC0 and 0xC1 and the escape byte 0x7D itself go
// out as 0x7D followed by the byte with bit 0x20 flipped, so 0xC0 becomes 7D E0; every other byte
// is sent as is.
void appendEscaped(QByteArray& out, quint8 b)
{
    if (b == 0x7D || b == 0xC0 || b == 0xC1) {
        out.append(char(0x7D));
        out.append(char(b ^ 0x20));
    } else {
        out.append(char(b));
    }
}

// A frame from the display (0x01C0) to the controller, built with the
// programs' CRC: the merchandiser framing escapes the addresses too.
QByteArray displayFrame(const QByteArray& payload)
{
    // Destination 0x0140 comes first, then source 0x01C0, the same order the status poll in
    // displayFrameExamples shows for the opposite direction.
    const quint8 header[4] = {0x01, 0x40, 0x01, 0xC0};
    // The CRC covers the unescaped header and payload; escaping happens only when the bytes are
    // written out, so a receiver must unescape before it checks the CRC.
    ZemloCRC crc;
    crc.update(header, 4);
    crc.update(reinterpret_cast<const quint8*>(payload.constData()), quint8(payload.size()));
    // The opening delimiter is written raw because it marks the frame start.
    QByteArray out(1, char(0xC0));
    for (quint8 b : header)
        appendEscaped(out, b);
    for (char c : payload)
        appendEscaped(out, quint8(c));
    // The checksum is a single byte and is escaped like the content, since it may equal a
    // delimiter.
    appendEscaped(out, crc.getValue());
    out.append(char(0xC1));
    return out;
}

// Sets 38400 baud, 8 data bits, no parity, one stop bit and no flow control; the && chain stops at
// the first step that fails and returns false.
bool openPort(QSerialPort& port, const QString& path)
{
    port.setPortName(path);
    return port.open(QIODevice::ReadWrite) && port.setBaudRate(38400) && port.setDataBits(QSerialPort::Data8)
        && port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop)
        && port.setFlowControl(QSerialPort::NoFlowControl);
}

// Plays a well-behaved merchandiser display on a port: answers every good
// poll addressed to it, and keeps the frames it saw.
class Display : public QObject
{
public:
    explicit Display(const QString& path)
    {
        // A failed open is only recorded; the tests check isOpen() before they rely on any reply.
        m_ok = openPort(m_port, path);
        connect(&m_port, &QSerialPort::readyRead, this, [this] {
            const QByteArray in = m_port.readAll();
            std::vector<zsim::Frame> frames;
            // One read may hold part of a frame or several frames, so the parser can return none,
            // one or many, each stamped with the current time.
            m_parser.feed(reinterpret_cast<const uint8_t*>(in.constData()), size_t(in.size()), zsim::Clock::now(),
                          frames);
            for (const zsim::Frame& f : frames) {
                // Every parsed frame is kept, including those with a bad CRC or foreign addresses,
                // so merchandiserFaults can find the faulty frame on the line.
                seen.push_back(f);
                // Only a poll with a good CRC from the controller (0x0140) to this display
                // (0x01C0) with at least one payload byte gets an answer; anything else is
                // ignored.
                if (!f.crcOk || f.destination != 0x01C0 || f.source != 0x0140 || f.payload.empty())
                    continue;
                const QByteArray reply = replyTo(f.payload[0]);
                // Codes with no reply leave the poll unanswered, which is how the unknown-code
                // fault shows as not replied.
                if (!reply.isEmpty())
                    m_port.write(displayFrame(reply));
            }
        });
    }
    bool isOpen() const { return m_ok; }
    // The readyRead slot runs in the test thread's event loop, so a value set between waits
    // applies from the next F7 poll on.
    QByteArray wrongReply; // when set, the answer to every F7 poll
    std::vector<zsim::Frame> seen;

private:
    // Each reply starts with the request code minus one: 0x23 gives 22, 0xF7 gives F6, 0xFF gives
    // FE.
    QByteArray replyTo(quint8 code) const
    {
        switch (code) {
        case 0x23: return hexBytes("22");
        case 0xF7: return wrongReply.isEmpty() ? hexBytes("f60afc01") : wrongReply;
        case 0xFF: return hexBytes("fe");
        default: return QByteArray();
        }
    }
    QSerialPort m_port;
    zsim::FrameParser m_parser;
    bool m_ok = false;
};

// Simulator settings for the merchandiser tests: the UI port is off, a poll goes out every 100 ms,
// and each reply has 500 ms.
zsim::Options merchOptions()
{
    zsim::Options o;
    o.ui = false;
    o.merchPeriodMs = 100;
    o.replyWindowMs = 500;
    return o;
}

} // namespace

class TestZemloSim : public QObject
{
    Q_OBJECT

private slots:
    void displayFrameExamples();
    void merchandiserPolls();
    void merchandiserFaults_data();
    void merchandiserFaults();
    void merchandiserSilence();
    void nullModemAndPacing();
    void unplugGivesReadErrors();
    void serialPortNamesFindSimulator();
    void controlLanguage_data();
    void controlLanguage();
    void program();
};

void TestZemloSim::displayFrameExamples()
{
    // Traced: C0, the header 01 40 01 C0 with its C0 escaped to 7D E0, payload 22, the CRC byte
    // 64, then C1.
    QCOMPARE(displayFrame(hexBytes("22")).toHex(), hexBytes("c0 0140 017de0 22 64 c1").toHex());
    QCOMPARE(displayFrame(hexBytes("f60afc01")).toHex(), hexBytes("c0 0140 017de0 f60afc01 d4 c1").toHex());
    // and the controller's status poll as the simulator sends it
    QCOMPARE(bytes(zsim::encodeFrame(zsim::kDisplay, zsim::kController, {0x23})).toHex(),
             hexBytes("c0 017de0 0140 23 cc c1").toHex());
}

void TestZemloSim::merchandiserPolls()
{
    SimBoard board(merchOptions());
    board->withBoard([](zsim::Board& b) {
        // Set before the display starts, so every status poll carries this system state and the
        // changed barrel.
        b.sysState = 5;
        b.setBarrelState(1, zsim::barrel::Spin);
    });
    Display display(board.path(PortId::Merch));
    QVERIFY(display.isOpen());
    auto closedPolls = [&] {
        const auto polls = board->polls();
        return std::count_if(polls.begin(), polls.end(), [](const zsim::Poll& p) { return p.closed; });
    };
    // Once eight polls are closed, one snapshot of the list is taken for all the checks below.
    QTRY_VERIFY_WITH_TIMEOUT(closedPolls() >= 8, 10000);

    const std::vector<zsim::Poll> polls = board->polls();
    QSet<int> codes;
    int closed = 0;
    for (const zsim::Poll& p : polls) {
        if (!p.closed)
            continue;
        ++closed;
        QVERIFY2(p.ok, p.problem.c_str());
        QVERIFY(p.replied);
        // Answered within the poll's reply window; how fast is bench/merch's figure.
        QVERIFY(p.latencyMs >= 0);
        codes.insert(p.payload[0]);
        // The status poll carries the system state 05, a 00 byte, then one byte per barrel, with
        // 02 in the second barrel's place where the others stay 01.
        if (p.payload[0] == 0x23)
            QCOMPARE(bytes(p.payload).toHex(), hexBytes("23 05 00 01020101").toHex());
    }
    QVERIFY(closed >= 6);
    QCOMPARE(codes, (QSet<int>{0x23, 0xF7, 0xFF}));
    QCOMPARE(int(board->badMerchFrames()), 0);

    // A wrong answer is recorded as such.
    display.wrongReply = hexBytes("f60afc00");
    // Earlier polls are dropped so that only polls made after the wrong reply was set are
    // examined.
    board->clearPolls();
    auto flagged = [&] {
        for (const zsim::Poll& p : board->polls()) {
            if (p.closed && !p.payload.empty() && p.payload[0] == 0xF7)
                return !p.ok && p.problem.find("unexpected reply f60afc00") != std::string::npos;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(flagged(), 10000);
}

void TestZemloSim::merchandiserFaults_data()
{
    // Each row gives the fault, the frame the display must see (addresses, payload and CRC
    // verdict) and whether the simulator should get an answer.
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("source");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("crcOk");
    QTest::addColumn<bool>("replied");
    QTest::newRow("wrong source") << int(MerchFault::WrongSource) << 0x01C0 << 0x0141 << hexBytes("23 08 00 01010101")
                                  << true << false;
    QTest::newRow("unknown code") << int(MerchFault::UnknownCode) << 0x01C0 << 0x0140 << hexBytes("42") << true
                                  << false;
    // Only two bytes of the status poll are sent; the display still answers because it looks at
    // the first byte alone.
    QTest::newRow("short status") << int(MerchFault::ShortStatus) << 0x01C0 << 0x0140 << hexBytes("23 08") << true
                                  << true;
    QTest::newRow("bad CRC") << int(MerchFault::BadCrc) << 0x01C0 << 0x0140 << hexBytes("23 08 00 01010101") << false
                             << false;
    QTest::newRow("foreign destination") << int(MerchFault::ForeignDestination) << 0x01C1 << 0x0140
                                         << hexBytes("23 08 00 01010101") << true << false;
}

void TestZemloSim::merchandiserFaults()
{
    QFETCH(int, fault);
    QFETCH(int, destination);
    QFETCH(int, source);
    QFETCH(QByteArray, payload);
    QFETCH(bool, crcOk);
    QFETCH(bool, replied);

    SimBoard board(merchOptions());
    Display display(board.path(PortId::Merch));
    QVERIFY(display.isOpen());
    // Waiting for the first poll makes sure the link is running before the fault is injected.
    QTRY_VERIFY_WITH_TIMEOUT(!board->polls().empty(), 10000);
    board->inject(MerchFault(fault));
    auto faulty = [](const std::vector<zsim::Poll>& polls) {
        return std::find_if(polls.begin(), polls.end(), [](const zsim::Poll& p) { return !p.fault.empty(); });
    };
    std::vector<zsim::Poll> polls;
    // The comma operator takes a fresh snapshot on each retry, so the iterator taken next points
    // into the same list that passed the check.
    QTRY_VERIFY_WITH_TIMEOUT((polls = board->polls(), faulty(polls) != polls.end() && faulty(polls)->closed), 10000);
    const auto it = faulty(polls);
    QCOMPARE(it->fault, std::string(zsim::faultName(MerchFault(fault))));
    QVERIFY(it->closed);
    QVERIFY2(it->ok, it->problem.c_str()); // the display behaved as it must
    QCOMPARE(it->replied, replied);
    QCOMPARE(bytes(it->payload).toHex(), payload.toHex());
    // ... and the frame on the line is the faulty one.
    const auto frame = std::find_if(display.seen.begin(), display.seen.end(), [&](const zsim::Frame& f) {
        // A payload match alone could hit a normal poll; the faulty frame is told apart by a
        // changed address, a bad CRC, or a payload shorter than the seven bytes of a full status
        // poll, which the one-byte unknown code and the two-byte short status both are.
        return bytes(f.payload) == payload && (f.destination != 0x01C0 || f.source != 0x0140 || !f.crcOk
                                               || payload.size() < 7);
    });
    QVERIFY(frame != display.seen.end());
    QCOMPARE(int(frame->destination), destination);
    QCOMPARE(int(frame->source), source);
    QCOMPARE(frame->crcOk, crcOk);
}

void TestZemloSim::merchandiserSilence()
{
    SimBoard board(merchOptions());
    Display display(board.path(PortId::Merch));
    QTRY_VERIFY_WITH_TIMEOUT(!board->polls().empty(), 10000);
    // 600 ms without a poll: the next one comes no sooner (a loaded machine
    // can only make the gap longer).
    QElapsedTimer silent;
    // The clock starts before the fault is injected, so the measured gap can only overstate the
    // silence, never understate it.
    silent.start();
    board->inject(MerchFault::Silence, 1, 600);
    // Polls from before the silence are cleared, so the wait below ends only on the first poll
    // after it.
    board->clearPolls();
    QTRY_VERIFY_WITH_TIMEOUT(!board->polls().empty(), 10000);
    // 550 leaves 50 ms below the 600 ms silence for timer granularity.
    QVERIFY2(silent.elapsed() >= 550, qPrintable(QString::number(silent.elapsed())));
}

void TestZemloSim::nullModemAndPacing()
{
    zsim::Options o;
    // Only the null-modem pair runs; the UI and merchandiser ports stay off.
    o.ui = o.merch = false;
    o.nullModem = true;
    SimBoard board(o);
    QSerialPort a;
    QSerialPort b;
    QVERIFY(openPort(a, board.path(PortId::NullA)));
    QVERIFY(openPort(b, board.path(PortId::NullB)));

    // Writes on one end and collects on the other until every byte arrives or 3 s pass; on
    // time-out it returns what it has, so the comparison shows the shortfall.
    auto transfer = [](QSerialPort& from, QSerialPort& to, const QByteArray& data) {
        from.write(data);
        from.waitForBytesWritten(1000);
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < data.size() && t.elapsed() < 3000) {
            if (to.waitForReadyRead(100))
                got += to.readAll();
        }
        return got;
    };
    QByteArray data(300, Qt::Uninitialized);
    // Multiplying by 7, which is odd and so coprime with 256, makes the first 256 bytes take every
    // byte value once, delimiters and escape byte included.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    QCOMPARE(transfer(a, b, data), data);
    QCOMPARE(transfer(b, a, QByteArray("back")), QByteArray("back"));

    // At the line rate 384 bytes take 100 ms.
    board->setPacing(true);
    QElapsedTimer t;
    t.start();
    QCOMPARE(transfer(a, b, QByteArray(384, 'x')), QByteArray(384, 'x'));
    // The lower bound is the pacing; a loaded machine only adds to it.
    const qint64 took = t.elapsed();
    // 95 ms allows five percent under the nominal 100 ms; 3000 ms is the transfer's own time-out.
    QVERIFY2(took >= 95 && took < 3000, qPrintable(QString::number(took)));
}

// A pulled adapter: the link goes and the open port reads errors at once.
void TestZemloSim::unplugGivesReadErrors()
{
    // The board's default path is the UI port's link, the one unplug(PortId::Ui) removes below.
    SimBoard board;
    QSerialPort port;
    QVERIFY(openPort(port, board.path()));
    QVERIFY(board->unplug(PortId::Ui));
    QVERIFY(!QFileInfo::exists(board.path()));
    QElapsedTimer t;
    t.start();
    // The error ends the wait long before its own time-out.
    QVERIFY(!port.waitForReadyRead(10000));
    QVERIFY(t.elapsed() < 5000);
    QVERIFY(port.error() != QSerialPort::NoError);
    port.close();
    // Unplugging a port that is already out returns false.
    QVERIFY(!board->unplug(PortId::Ui));

    QVERIFY(board->plug(PortId::Ui));
    // Plugging back restores the path as a symbolic link, and the same QSerialPort object, once
    // closed, opens it again.
    QVERIFY(QFileInfo(board.path()).isSymLink());
    QVERIFY(openPort(port, board.path()));
}

// Pseudo-terminals never show up in the system's enumeration; the port
// search reaches them through TIDEWELL_EXTRA_SERIAL_PORTS.
void TestZemloSim::serialPortNamesFindSimulator()
{
    SimBoard board;
    QTemporaryDir dir;
    const QString plainFile = dir.path() + QStringLiteral("/not-a-device");
    QFile f(plainFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString ui = board.path(PortId::Ui);
    const QString merch = board.path(PortId::Merch);

    QStringList system;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        system << info.portName();
    // The simulator's pseudo-terminal is absent from the system list, so in the result it can only
    // come from the variable.
    QVERIFY(!system.contains(ui));

    const QByteArray old = qgetenv("TIDEWELL_EXTRA_SERIAL_PORTS");
    // The value mixes order and junk: merch first, then a plain file, then ui, then a path that
    // does not exist.
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", QStringLiteral("%1:%2:%3:/no/such/port").arg(merch, plainFile, ui).toLocal8Bit());
    const QStringList names = serialPortNames();
    // The result is the system ports followed by the extra entries that are devices, in the
    // variable's order; the plain file and the missing path are dropped.
    QCOMPARE(names, system + QStringList({merch, ui}));
    // read anew on every call
    board->unplug(PortId::Merch);
    QCOMPARE(serialPortNames(), system + QStringList{ui});
    // Puts back the previous value so later tests see the environment as they found it.
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", old);
}

void TestZemloSim::controlLanguage_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    // An empty string matches any status text, for rows where only the answer is checked.
    QTest::addColumn<QString>("after"); // the board's state afterwards (describe())
    // Barrels are numbered 1 to 4 in commands, a state is given by name or number, and the status
    // lists the four values in barrel order.
    QTest::newRow("barrel by name") << "barrel 2 spin" << true << "system 8 barrels 1 2 1 1";
    QTest::newRow("barrel by number") << "barrel 4 12" << true << "system 8 barrels 1 1 1 12";
    QTest::newRow("barrel out of range") << "barrel 5 cool" << false << "system 8 barrels 1 1 1 1";
    // The trailing space stops the match from accepting a longer number that starts with 20.
    QTest::newRow("system state") << "system pre-sleep" << true << "system 20 ";
    QTest::newRow("raise an error") << "error raise 16" << true << "errors 16 log 1 entries";
    // A refused code leaves the error list empty.
    QTest::newRow("bad error code") << "error raise 255" << false << "errors none";
    QTest::newRow("ui fault") << "fault ui delay 2 500" << true << "";
    QTest::newRow("unknown ui fault") << "fault ui sneeze" << false << "";
    QTest::newRow("ui fault for one command") << "fault ui no-answer 1 to 25" << true << "";
    QTest::newRow("ui fault for a bad command") << "fault ui no-answer 1 to zz" << false << "";
    QTest::newRow("merch fault") << "fault merch wrong-source" << true << "";
    QTest::newRow("unknown port") << "unplug printer" << false << "";
    QTest::newRow("unplug") << "unplug merch" << true << "merch=unplugged";
    QTest::newRow("pacing") << "pacing on" << true << "pacing on";
    QTest::newRow("unknown command") << "make coffee" << false << "";
}

void TestZemloSim::controlLanguage()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    SimBoard board;
    // A fresh board for each row keeps one row's changes out of the next.
    const QString answer = QString::fromStdString(board->command(line.toStdString()));
    QVERIFY2(answer.startsWith(ok ? "ok" : "error"), qPrintable(answer));
    const QString status = QString::fromStdString(board->command("status"));
    QVERIFY2(status.contains(after), qPrintable(status));
}

void TestZemloSim::program()
{
    QTemporaryDir dir;
    const QString links = dir.path() + QStringLiteral("/links");
    const QString fifo = dir.path() + QStringLiteral("/control");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(TestRoot::buildDir() + QStringLiteral("/tests/tooling/zemlosim/zemlo-sim"),
              {"--dir", links, "--control", fifo, "--null-modem", "--poll-period", "50"});
    QVERIFY(sim.waitForStarted());
    QByteArray out;
    // Reads standard output until the port-variable line appears or the program stays silent for 3
    // s.
    while (!out.contains("TIDEWELL_EXTRA_SERIAL_PORTS=") && sim.waitForReadyRead(3000))
        out += sim.readAll();
    QVERIFY2(out.contains("zemlo-sim ready"), out.constData());
    // The variable lists the ui link and then the merch link, both under the links directory.
    QVERIFY(out.contains(QStringLiteral("TIDEWELL_EXTRA_SERIAL_PORTS=%1/ui:%1/merch").arg(links).toUtf8()));
    for (const char* name : {"ui", "merch", "null-a", "null-b"})
        QVERIFY(QFileInfo(links + "/" + name).isSymLink());

    // Commands on the FIFO, answers on standard output.
    QFile control(fifo);
    // On POSIX, opening a FIFO for writing blocks until the program has it open for reading.
    QVERIFY(control.open(QIODevice::WriteOnly));
    control.write("barrel 3 defrost\nstatus\n");
    control.flush();
    out.clear();
    // The status answer contains the pacing field, so seeing "pacing" means both answers have
    // arrived.
    while (!out.contains("pacing") && sim.waitForReadyRead(3000))
        out += sim.readAll();
    // One "ok" for the barrel command, then the status answer with barrel 3 changed.
    QVERIFY2(out.contains("ok\nok system 8 barrels 1 1 3 1"), out.constData());

    // The UI port answers a request.
    ZemloCom com;
    QVERIFY(com.open(simSettings(links + "/ui")));
    ZEMLO_STATE_CLASS st;
    QVERIFY(com.getState(st));
    // Barrel 3 in the control language is index 2 in the state record.
    QCOMPARE(st.barrelState[2], int(ZemloEnums::ZBS_AUTO_DEFROST));
    com.close();

    control.write("quit\n");
    control.close();
    // On quit the program exits with code 0 and removes its links and its FIFO.
    QVERIFY(sim.waitForFinished(3000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(links + "/ui"));
    QVERIFY(!QFileInfo::exists(fifo));

    QProcess help;
    help.start(TestRoot::buildDir() + QStringLiteral("/tests/tooling/zemlosim/zemlo-sim"), {"--help"});
    QVERIFY(help.waitForFinished(3000));
    const QByteArray text = help.readAllStandardOutput();
    QVERIFY(text.contains("fault ui <name>"));
    QVERIFY(text.contains("--pace"));
}

QTEST_GUILESS_MAIN(TestZemloSim)
#include "tst_zemlosim.moc"
