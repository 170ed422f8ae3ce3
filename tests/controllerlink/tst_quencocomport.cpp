// The merchandiser-port link layer: the frame format on the wire (checked
// against the simulator's own framing), the receive state machine whole and
// one byte at a time, and the port itself on a pseudo-terminal.

#include "quencocomport.h"
#include "simfixture.h"
#include "zsimframe.h"
#include "zsimpty.h"

#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

namespace {

// Spaces are stripped before QByteArray::fromHex, so "C0 01" and "C001" give the same two bytes.
// This lets the rows below keep spaces between fields.
QByteArray hexBytes(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1().replace(' ', ""));
}

QByteArray fromSim(const zsim::Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

zsim::Bytes toSim(const QByteArray& b)
{
    return zsim::Bytes(b.begin(), b.end());
}

// A frame as the simulator's encoder builds it.
QByteArray simFrame(quint16 destination, quint16 source, const QByteArray& payload)
{
    return fromSim(zsim::encodeFrame(destination, source, toSim(payload)));
}

// Header and payload with their CRC, put on the wire without escaping the
// header: for address bytes the encoder would escape.
QByteArray rawFrame(const QByteArray& header, const QByteArray& payload)
{
    const QByteArray body = header + payload;
    const quint8 crc = zsim::crc8(reinterpret_cast<const uint8_t*>(body.constData()), size_t(body.size()));
    // The frame is start byte C0, then header and payload as given, then the CRC byte and end byte
    // C1, with nothing escaped. The CRC covers header and payload only. This is how the row "end
    // byte in the addresses" can put bare C1 bytes where the encoder would write 7D E1.
    return QByteArray(1, char(0xC0)) + body + char(crc) + char(0xC1);
}

// A one-byte payload whose CRC (from the display to the controller) is
// `special`, so the CRC field itself must be escaped.
QByteArray payloadWithCrc(quint8 special)
{
    // Tries the 256 one-byte payloads in order and returns the first whose CRC equals special. The
    // addresses are the ones the callers pass to simFrame(0x0140, 0x01C0, ...), so that frame
    // carries the same CRC.
    for (int b = 0; b < 256; ++b) {
        const QByteArray p(1, char(b));
        const zsim::RawFrame raw = zsim::rawFrame(0x0140, 0x01C0, toSim(p));
        if (raw.crc == special)
            return p;
    }
    // An empty result means no single byte reached that CRC, and the callers then build their row
    // from an empty payload.
    return QByteArray();
}

QString describe(const QVector<QuencoFrameReceiver::Frame>& frames)
{
    QStringList out;
    // Writes the source as four zero-padded hex digits, then the payload in lowercase hex. A poll
    // from 0x140 with payload 23 reads "0140:23", the form used in the frames column.
    for (const auto& f : frames)
        out << QStringLiteral("%1:%2").arg(f.source, 4, 16, QLatin1Char('0')).arg(QString::fromLatin1(f.payload.toHex()));
    return out.join(QLatin1Char(' '));
}

// Everything the master end of a pseudo-terminal has to read, waiting up to
// timeoutMs for the first bytes and then until the line is quiet.
QByteArray readMaster(const zsim::Pty& pty, int timeoutMs = 2000)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (clock.elapsed() < timeoutMs) {
        // Runs pending events on each pass, so a port living in this thread gets the chance to
        // write while this loop polls.
        QCoreApplication::processEvents();
        char buf[4096];
        // A return of zero or less counts as no data on this pass and leads to the 2 ms sleep
        // below.
        const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
        if (n > 0) {
            out.append(buf, int(n));
            quiet = 0;
            continue;
        }
        // Once data has come, more than 20 empty passes end the read; each pass sleeps 2 ms, so
        // that is at least about 40 ms of silence. Before the first byte only timeoutMs ends the
        // loop, so an empty result means nothing came in time.
        if (!out.isEmpty() && ++quiet > 20)
            break;
        QThread::msleep(2);
    }
    return out;
}

void writeMaster(const zsim::Pty& pty, const QByteArray& bytes)
{
    QCOMPARE(::write(pty.masterFd(), bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
}

QUENCO_PORT_SET_CLASS displaySettings(const QString& port)
{
    QUENCO_PORT_SET_CLASS s;
    // Settings for the display end: frames are taken only when addressed to 0x01C0. The transmit
    // vectors show its own frames going to 0x0140 with 0x01C0 as source.
    s.portName = port;
    s.rxAddress = 0x01C0;
    s.txAddress = 0x0140;
    return s;
}

} // namespace

// Each slot plugs its pseudo-terminal under m_dir with a name of its own, so no two slots share a
// line. QTemporaryDir removes the folder together with the test object.
class TestQuencoComPort : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void receiver_data();
    void receiver();
    void receiverRoundTrip();
    void transmitVectors_data();
    void transmitVectors();
    void transmitLimits();
    void receiveOnPort();
    void openAndClose();
    void portErrorsLogged();
    void portList();

private:
    QTemporaryDir m_dir;
};

void TestQuencoComPort::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QuencoComPort::registerTypes();
    QVERIFY(QMetaType::type("SerialPortError") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QUENCO_COM_ADDRESS_ENUM") != QMetaType::UnknownType);
}

void TestQuencoComPort::receiver_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("rxAddress");
    QTest::addColumn<QString>("frames");    // "source:payload" in hex, space separated
    QTest::addColumn<QStringList>("logs");  // one expected substring per line, in order

    // A status poll from 0x0140 to 0x01C0 with payload 23 and CRC CC; the C0 of destination 01C0
    // goes out as 7D E0. Several rows reuse it as a frame that must still come through after their
    // broken input.
    const QByteArray poll = hexBytes("C0 01 7D E0 01 40 23 CC C1");

    QTest::newRow("status poll") << poll << 0x01C0 << "0140:23" << QStringList();
    // Bytes before any start byte are dropped without a log line, including C1 end bytes and a
    // lone 7D.
    QTest::newRow("garbage first") << hexBytes("11 22 C1 33 7D 44 C1") + poll << 0x01C0 << "0140:23" << QStringList();
    // The CRC is taken over the unescaped addresses and payload, so CC is expected and CD is
    // refused. The second log line shows the CRC byte at the end of the data dump.
    QTest::newRow("bad CRC") << hexBytes("C0 01 7D E0 01 40 23 CD C1") << 0x01C0 << ""
                             << QStringList{"QuencoComPort deframe failed CRC (expected 0xcc!= 0xcd) : ",
                                            "QuencoComPort deframe failed CRC deframed: dest 0x1c0, src 0x140, data: 0x23cd"};
    // Destination 0x0140 is not the receiver's 0x01C0, so the frame is dropped without a log line.
    // The next row feeds the same bytes with address 0.
    QTest::newRow("foreign destination") << hexBytes("C0 01 40 01 7D E0 22 64 C1") << 0x01C0 << "" << QStringList();
    QTest::newRow("own address 0 takes any") << hexBytes("C0 01 40 01 7D E0 22 64 C1") << 0 << "01c0:22"
                                             << QStringList();
    // The poll's C0 arrives while a frame is still open. It is logged as an unexpected start and
    // begins the next frame, so the poll itself is still received.
    QTest::newRow("start byte mid-frame") << hexBytes("C0 01 7D E0 01 40 23 05") + poll << 0x01C0 << "0140:23"
                                          << QStringList{"QuencoComPort RX Framing error! Port: test, unexpected BOF: "};
    // Destination C1C1 with address 0: the receiver reads all four address bytes without ending
    // the frame on a C1.
    QTest::newRow("end byte in the addresses")
        << rawFrame(hexBytes("C1 C1 01 40"), hexBytes("23")) << 0 << "0140:23" << QStringList();
    QTest::newRow("escaped special payload") << simFrame(0x01C0, 0x0140, hexBytes("7D C0 C1 23")) << 0x01C0
                                             << "0140:7dc0c123" << QStringList();
    {
        // 7D C0 is the data byte E0, not a start byte.
        zsim::Bytes wire = toSim(hexBytes("C0 01 7D E0 01 40 7D C0"));
        // The CRC is taken over the decoded payload E0 with the same addresses and appended as the
        // encoder appends it; the end byte then closes the frame.
        zsim::appendEscaped(wire, zsim::rawFrame(0x01C0, 0x0140, {0xE0}).crc);
        wire.push_back(0xC1);
        QTest::newRow("escaped start byte is data") << fromSim(wire) << 0x01C0 << "0140:e0" << QStringList();
    }
    for (quint8 special : {quint8(0x7D), quint8(0xC0), quint8(0xC1)}) {
        const QByteArray p = payloadWithCrc(special);
        // Display to controller with address 0, so the source is reported as 01c0. In each of
        // these rows the CRC field is one of the three special bytes.
        QTest::addRow("CRC %02x escaped", special)
            << simFrame(0x0140, 0x01C0, p) << 0 << QStringLiteral("01c0:") + QString::fromLatin1(p.toHex())
            << QStringList();
    }
    QTest::newRow("empty payload") << simFrame(0x01C0, 0x0140, QByteArray()) << 0x01C0 << "0140:" << QStringList();
    // The frame ends right after the addresses, so there is no CRC byte at all. Nothing is
    // reported and nothing is logged, unlike the empty-payload row above, whose frame carries its
    // CRC.
    QTest::newRow("nothing after the addresses") << hexBytes("C0 01 7D E0 01 40 C1") << 0x01C0 << "" << QStringList();
    // Only one frame is expected. The lone 7D in front of the first poll costs that poll, without
    // a log line, and the second poll is read.
    QTest::newRow("escape before a start byte") << hexBytes("7D") + poll + poll << 0x01C0 << "0140:23"
                                                << QStringList();
    // 255 bytes of 11 give 510 hex digits in the expected text; 255 is also the largest payload
    // the transmit side accepts.
    QTest::newRow("longest payload") << simFrame(0x01C0, 0x0140, QByteArray(255, '\x11')) << 0x01C0
                                     << "0140:" + QString(510, QLatin1Char('1')) << QStringList();
    {
        // Each broken start is one framing error: a line for the first, the
        // rest counted; the line shows a short excerpt of the bytes.
        QByteArray burst;
        // 2000 pairs make 4000 bytes; each C0 after the first breaks the frame begun by the one
        // before it.
        for (int i = 0; i < 2000; ++i)
            burst += hexBytes("C0 01");
        QTest::newRow("4000 bytes of C0 01") << burst + poll << 0x01C0 << "0140:23"
                                             << QStringList{"QuencoComPort RX Framing error! Port: test, unexpected BOF: c0"};
    }
    // 300 data bytes after the addresses pass the 256-byte limit. This gives one overflow line,
    // and the poll that follows is still received.
    QTest::newRow("no end byte") << hexBytes("C0 01 7D E0 01 40") + QByteArray(300, '\x11') + poll << 0x01C0
                                 << "0140:23"
                                 << QStringList{"QuencoComPort RX overflow! Port: test, no end of frame within 256 bytes"};
}

void TestQuencoComPort::receiver()
{
    QFETCH(QByteArray, input);
    QFETCH(int, rxAddress);
    QFETCH(QString, frames);
    QFETCH(QStringList, logs);

    // Each row runs twice, once whole and once one byte per feed, each time with a new receiver
    // and log capture. Both runs must give the same frames and log lines.
    for (const bool bytewise : {false, true}) {
        LogCapture log;
        QuencoFrameReceiver rx;
        rx.setup(QStringLiteral("test"), quint16(rxAddress));
        QVector<QuencoFrameReceiver::Frame> got;
        if (bytewise) {
            for (char c : input)
                rx.feed(QByteArray(1, c), got);
        } else {
            rx.feed(input, got);
        }
        QCOMPARE(describe(got), frames);
        const QStringList lines = log.lines();
        // There must be exactly as many log lines as expected, each containing its substring in
        // order. Each line must also stay under 300 characters, including for the 4000-byte row.
        QCOMPARE(lines.size(), logs.size());
        for (int i = 0; i < logs.size(); ++i) {
            QVERIFY2(lines[i].contains(logs[i]), qPrintable(lines[i]));
            QVERIFY2(lines[i].size() < 300, qPrintable(lines[i]));
        }
        // Every row's input ends with an end byte, so the receiver must be back in Hunt
        // afterwards.
        QCOMPARE(rx.state(), QuencoFrameReceiver::Hunt);
    }
}

// Payloads of every length and byte value through the simulator's encoder
// into the receiver, in pieces of changing size.
void TestQuencoComPort::receiverRoundTrip()
{
    QuencoFrameReceiver rx;
    rx.setup(QStringLiteral("test"), 0x01C0);
    QByteArray stream;
    QVector<QByteArray> sent;
    // Lengths run 0, 3, ..., 255; 0 is skipped, which leaves 85 frames.
    for (int n = 0; n <= 255; n += 3) {
        QByteArray p(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            p[i] = char((i * 37 + n) & 0xFF);
        if (n == 0)
            continue; // an empty payload is no frame
        sent << p;
        stream += simFrame(0x01C0, 0x0140, p);
    }
    QVector<QuencoFrameReceiver::Frame> got;
    // Piece sizes cycle 1, 2, ..., 17 and then back to 1 (17 % 17 + 1 = 1), so cuts fall at many
    // positions within and between frames.
    for (int pos = 0, piece = 1; pos < stream.size(); pos += piece, piece = piece % 17 + 1)
        rx.feed(stream.mid(pos, piece), got);
    QCOMPARE(got.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(got[i].payload, sent[i]);
        QCOMPARE(int(got[i].source), 0x0140);
    }
}

void TestQuencoComPort::transmitVectors_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("wire");
    // The same bytes as the receiver's "foreign destination" row: destination 0x0140, source
    // 0x01C0, payload 22, CRC 64.
    QTest::newRow("status reply") << hexBytes("22") << hexBytes("C0 01 40 01 7D E0 22 64 C1");
    QTest::newRow("F7 reply") << hexBytes("F6 0A FC 01") << hexBytes("C0 01 40 01 7D E0 F6 0A FC 01 D4 C1");
    // From here on the expected wire comes from the simulator's encoder, so both sides must escape
    // payload and CRC alike.
    QTest::newRow("FF reply") << hexBytes("FE") << simFrame(0x0140, 0x01C0, hexBytes("FE"));
    QTest::newRow("special payload") << hexBytes("7D C0 C1") << simFrame(0x0140, 0x01C0, hexBytes("7D C0 C1"));
    for (quint8 special : {quint8(0x7D), quint8(0xC0), quint8(0xC1)}) {
        const QByteArray p = payloadWithCrc(special);
        QTest::addRow("CRC %02x", special) << p << simFrame(0x0140, 0x01C0, p);
    }
    // Longer than the buffer prepared at open: it is built anew.
    QByteArray longest(255, Qt::Uninitialized);
    // Bytes run from FF down to 01, so C1, C0 and 7D all appear and need escaping.
    for (int i = 0; i < 255; ++i)
        longest[i] = char(0xFF - i);
    QTest::newRow("longest payload") << longest << simFrame(0x0140, 0x01C0, longest);
}

void TestQuencoComPort::transmitVectors()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, wire);
    // The port opens the path linkPath gives, while the test reads and writes the
    // pseudo-terminal's master end.
    zsim::Pty pty(m_dir.filePath(QStringLiteral("tx")).toStdString());
    QVERIFY(pty.plug());
    QuencoComPort port;
    QUENCO_PORT_SET_CLASS s = displaySettings(QString::fromStdString(pty.linkPath()));
    // open returns 0 on success; false asks for no log lines.
    QCOMPARE(port.open(s, false), 0);
    QSignalSpy done(&port, &QuencoComPort::txDataComplete);

    // Twice: the second frame reuses the buffer and header of the first.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(port.txData(reinterpret_cast<const unsigned char*>(payload.constData()), payload.size()));
        // Compared as spaced hex, so a mismatch prints readable bytes.
        QCOMPARE(readMaster(pty).toHex(' '), wire.toHex(' '));
        // txDataComplete comes once per frame sent and carries the port name.
        QTRY_COMPARE(done.count(), round + 1);
        QCOMPARE(done.last().at(0).toString(), s.portName);
    }
    // The simulator reads it as the display's frame to the controller.
    zsim::FrameParser parser;
    std::vector<zsim::Frame> frames;
    // The wire is fed whole at one timestamp, and exactly one frame with a good CRC and the
    // unchanged payload must come out.
    parser.feed(reinterpret_cast<const uint8_t*>(wire.constData()), size_t(wire.size()), zsim::Clock::now(), frames);
    QCOMPARE(int(frames.size()), 1);
    QVERIFY(frames[0].crcOk);
    QCOMPARE(frames[0].destination, zsim::kController);
    QCOMPARE(frames[0].source, zsim::kDisplay);
    QCOMPARE(fromSim(frames[0].payload), payload);
}

void TestQuencoComPort::transmitLimits()
{
    zsim::Pty pty(m_dir.filePath(QStringLiteral("limits")).toStdString());
    QVERIFY(pty.plug());
    QuencoComPort port;
    LogCapture log;
    const QByteArray tooLong(256, 'x');
    const auto* data = reinterpret_cast<const unsigned char*>(tooLong.constData());

    // Not open: refused and logged.
    QVERIFY(!port.frame(data, 1));
    QVERIFY(log.contains(QStringLiteral("QuencoComPort::frame WRITE failed: ")));

    QUENCO_PORT_SET_CLASS s = displaySettings(QString::fromStdString(pty.linkPath()));
    QCOMPARE(port.open(s, false), 0);
    log.clear();
    // 256 bytes is one past the limit and -1 is no valid length, so both are refused. Only the 256
    // case is checked for its log line, which names the length.
    QVERIFY(!port.frame(data, 256));
    QVERIFY(!port.frame(data, -1));
    QVERIFY(log.contains(QStringLiteral("QuencoComPort::frame refused, payload of 256 bytes")));
    QVERIFY(port.frame(data, 0)); // a frame without payload is still a frame
    // The wire for an empty payload equals the simulator's: addresses and CRC with no data between
    // them.
    QCOMPARE(readMaster(pty), simFrame(0x0140, 0x01C0, QByteArray()));
}

void TestQuencoComPort::receiveOnPort()
{
    zsim::Pty pty(m_dir.filePath(QStringLiteral("rx")).toStdString());
    QVERIFY(pty.plug());
    QuencoComPort port;
    QUENCO_PORT_SET_CLASS s = displaySettings(QString::fromStdString(pty.linkPath()));
    QCOMPARE(port.open(s, false), 0);
    // rxDataReady carries the payload, the port name and the source address, which are checked
    // below by position.
    QSignalSpy rx(&port, &QuencoComPort::rxDataReady);
    const QByteArray poll = hexBytes("C0 01 7D E0 01 40 23 CC C1");

    // Two polls in one write must give two signals, one per frame.
    writeMaster(pty, poll + poll);
    QTRY_COMPARE(rx.count(), 2);
    QCOMPARE(rx.at(0).at(0).toByteArray(), hexBytes("23"));
    QCOMPARE(rx.at(0).at(1).toString(), s.portName);
    QCOMPARE(rx.at(0).at(2).toInt(), 0x0140);

    // One byte at a time, each read on its own.
    rx.clear();
    for (char c : poll) {
        writeMaster(pty, QByteArray(1, c));
        // qWait runs the event loop during each 3 ms pause between bytes.
        QTest::qWait(3);
    }
    QTRY_COMPARE(rx.count(), 1);
    QCOMPARE(rx.at(0).at(0).toByteArray(), hexBytes("23"));

    // Closed: nothing more is taken; opened again, reception goes on.
    port.close(false);
    QVERIFY(!port.isOpen());
    QCOMPARE(port.open(s, false), 0);
    rx.clear();
    writeMaster(pty, poll);
    QTRY_COMPARE(rx.count(), 1);
}

void TestQuencoComPort::openAndClose()
{
    zsim::Pty pty(m_dir.filePath(QStringLiteral("open")).toStdString());
    QVERIFY(pty.plug());
    const QString path = QString::fromStdString(pty.linkPath());
    LogCapture log;
    QuencoComPort port;

    QUENCO_PORT_SET_CLASS s = displaySettings(path);
    // With logging on, open writes exactly three lines in this order: the request, the line
    // settings with both addresses in lowercase hex, and the success line.
    QCOMPARE(port.open(s, true), 0);
    QVERIFY(port.isOpen());
    QCOMPARE(port.getPortName(), path);
    QCOMPARE(log.lines(), QStringList({QStringLiteral("QuencoComPort::open ") + path,
                                       QStringLiteral("open: %1, Baud38400, Data8, OneStop, NoParity, NoFlowControl, "
                                                      "rx 0x1c0, tx 0x140").arg(path),
                                       QStringLiteral("QuencoComPort Opened port ") + path}));
    log.clear();
    port.close(true);
    QVERIFY(!port.isOpen());
    QCOMPARE(log.lines(), QStringList{QStringLiteral("QuencoComPort::close ") + path});

    // A line setting the port refuses.
    log.clear();
    QUENCO_PORT_SET_CLASS bad = s;
    bad.baud = -5;
    // A negative baud rate is refused with return value 1 and UnsupportedOperationError in the
    // log, and the port stays closed.
    QCOMPARE(port.open(bad, true), 1);
    QVERIFY(!port.isOpen());
    QVERIFY(log.contains(QStringLiteral("QuencoComPort Can't open %1, error code UnsupportedOperationError : ").arg(path)));

    // No such port.
    log.clear();
    QUENCO_PORT_SET_CLASS missing = displaySettings(m_dir.filePath(QStringLiteral("none")));
    // A path that does not exist gives 3 and DeviceNotFoundError. With logging off, the same
    // failure writes nothing.
    QCOMPARE(port.open(missing, true), 3);
    QVERIFY(!port.isOpen());
    QVERIFY(log.contains(QStringLiteral("QuencoComPort Can't open %1, error code DeviceNotFoundError").arg(missing.portName)));
    log.clear();
    QCOMPARE(port.open(missing, false), 3);
    QVERIFY(log.lines().isEmpty());
}

// A pulled-out adapter: the error is logged once (when the last open asked
// for logging) and the port closed, instead of failing every read again.
void TestQuencoComPort::portErrorsLogged()
{
    for (const bool logging : {true, false}) {
        zsim::Pty pty(m_dir.filePath(QStringLiteral("err")).toStdString());
        QVERIFY(pty.plug());
        const QString path = QString::fromStdString(pty.linkPath());
        QuencoComPort port;
        QUENCO_PORT_SET_CLASS s = displaySettings(path);
        QCOMPARE(port.open(s, logging), 0);
        // The capture starts only after open, so just the lines caused by the unplug are counted.
        LogCapture log;
        pty.unplug();
        // The port closes itself after the error, and QTRY_VERIFY waits for that.
        QTRY_VERIFY(!port.isOpen());
        // Waits 200 ms more, so an error repeated on later reads would show up as a second line.
        QTest::qWait(200);
        const QStringList lines = log.lines();
        if (logging) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith(QStringLiteral("QuencoComPort ERROR port %1: (").arg(path)),
                     qPrintable(lines[0]));
        } else {
            QVERIFY(lines.isEmpty());
        }
        // Opened again once the adapter is back.
        QVERIFY(pty.plug());
        // Once plugged in again, the same settings open the port in both passes.
        QCOMPARE(port.open(s, false), 0);
        QVERIFY(port.isOpen());
    }
}

void TestQuencoComPort::portList()
{
    zsim::Pty pty(m_dir.filePath(QStringLiteral("list")).toStdString());
    QVERIFY(pty.plug());
    const QString path = QString::fromStdString(pty.linkPath());
    // The path in this variable must appear as the last entry of the list.
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", path.toLocal8Bit());
    LogCapture log;
    const QStringList list = QuencoComPort::getPortList(true);
    QCOMPARE(list.last(), path);
    QVERIFY(log.contains(QStringLiteral("QuencoComPort::getPortList = ")));
    log.clear();
    // Without logging the list is the same, and no line is written.
    QCOMPARE(QuencoComPort::getPortList(false), list);
    QVERIFY(log.lines().isEmpty());
    qunsetenv("TIDEWELL_EXTRA_SERIAL_PORTS");
}

QTEST_GUILESS_MAIN(TestQuencoComPort)
#include "tst_quencocomport.moc"
