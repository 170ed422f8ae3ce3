// The programs' frame codec and CRC against the simulator's own bit-by-bit
// implementation, the deframing cases with their log lines, the receive
// path's buffer limit, and the controller records.

#include "simfixture.h"
#include "zemlocom.h"
#include "zemlocrc.h"
#include "zemlorecords.h"
#include "zsimframe.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray hexBytes(const char* text)
{
    // Same rule as the other test's helper, but from a C string: spaces are removed before
    // fromHex.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

quint8 tableCrc(const QByteArray& data)
{
    // Feeds the bytes one at a time through the per-byte update, so that path is checked here and
    // the block update in the random test.
    ZemloCRC crc;
    for (char c : data)
        crc.update(quint8(c));
    return crc.getValue();
}

// A response frame as the board sends it, built by the simulator.
QByteArray boardFrame(const QByteArray& payload)
{
    // Destination kProgram and source kController, the direction of the board's answers, which
    // deframe accepts.
    return bytes(zsim::encodeFrame(zsim::kProgram, zsim::kController, simBytes(payload)));
}

} // namespace

class TestZemloCodec : public QObject
{
    Q_OBJECT

private slots:
    void crcVectors_data();
    void crcVectors();
    void crcAgreesOnRandomData();
    void crcSavedInitialValue();
    void frameVectors_data();
    void frameVectors();
    void frameRoundTripsWithSimulator();
    void frameRefusesLongPayload();
    void deframe_data();
    void deframe();
    void receivePath_data();
    void receivePath();
    void receiveBufferIsCapped();
    void configEquality();
};

void TestZemloCodec::crcVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    // "123456789" gives 0x0B. An empty input gives FF, the value a fresh ZemloCRC starts from, as
    // resetInit shows below.
    QTest::newRow("check value") << QByteArray("123456789") << 0x0B;
    QTest::newRow("abc") << QByteArray("abc") << 0x90;
    QTest::newRow("nothing") << QByteArray() << 0xFF;
    // The header of every program request; 0x39 is also the CRC byte of the empty frame in
    // frameVectors.
    QTest::newRow("request header") << hexBytes("01405555") << 0x39;
    QTest::newRow("state answer") << hexBytes("55550140 0e0808080000") << 0x9F;
    // The same two merchandiser frames as in the port tests, whose CRC bytes are 64 and CC.
    QTest::newRow("merchandiser reply 22") << hexBytes("014001c0 22") << 0x64;
    QTest::newRow("merchandiser poll 23") << hexBytes("01c00140 23") << 0xCC;
}

void TestZemloCodec::crcVectors()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(tableCrc(data)), crc);
    QCOMPARE(int(zsim::crc8(simBytes(data))), crc);
    // The table is the polynomial's own: entries 1, 128 and 255.
    QCOMPARE(int(ZemloCRC::crcTable[1]), 0x5E);
    QCOMPARE(int(ZemloCRC::crcTable[128]), 0x8C);
    QCOMPARE(int(ZemloCRC::crcTable[255]), 0x35);
}

void TestZemloCodec::crcAgreesOnRandomData()
{
    // A fixed seed of 7, so every run checks the same 2000 inputs.
    QRandomGenerator rng(7);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run 0 to 255, so the count still fits the quint8 that update takes.
        QByteArray data(int(rng.bounded(256)), Qt::Uninitialized);
        for (char& c : data)
            c = char(rng.bounded(256));
        ZemloCRC crc;
        crc.update(reinterpret_cast<const quint8*>(data.constData()), quint8(data.size()));
        QCOMPARE(int(crc.getValue()), int(zsim::crc8(simBytes(data))));
    }
}

void TestZemloCodec::crcSavedInitialValue()
{
    ZemloCRC crc;
    crc.update(reinterpret_cast<const quint8*>("1234"), 4);
    // setInit keeps the CRC of "1234" as the start value, so adding "56789" gives 0x0B, the CRC of
    // the whole check input.
    crc.setInit();
    crc.update(reinterpret_cast<const quint8*>("56789"), 5);
    QCOMPARE(int(crc.getValue()), 0x0B);
    crc.init(); // back to the CRC of "1234"
    crc.update(reinterpret_cast<const quint8*>("56789"), 5);
    QCOMPARE(int(crc.getValue()), 0x0B);
    crc.update(reinterpret_cast<const quint8*>("x"), 0); // count 0 changes nothing
    QCOMPARE(int(crc.getValue()), 0x0B);
    // resetInit brings the start value back to FF, after which the full check input again gives
    // 0x0B.
    crc.resetInit();
    QCOMPARE(int(crc.getValue()), 0xFF);
    crc.update(reinterpret_cast<const quint8*>("123456789"), 9);
    QCOMPARE(int(crc.getValue()), 0x0B);
}

void TestZemloCodec::frameVectors_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    // Program to controller: start C0, destination 0140, source 5555, payload, CRC and end C1. A
    // special byte goes out as 7D followed by the byte with bit 0x20 flipped: C0 as 7D E0, C1 as
    // 7D E1 and 7D as 7D 5D.
    QTest::newRow("versions") << hexBytes("01") << hexBytes("c0 01405555 01 7c c1");
    QTest::newRow("status") << hexBytes("0d") << hexBytes("c0 01405555 0d df c1");
    // The payload's C0 is escaped, and so is its CRC C1, because the CRC field is escaped like
    // data.
    QTest::newRow("C0 and a CRC of C1") << hexBytes("23c0") << hexBytes("c0 01405555 23 7de0 7de1 c1");
    QTest::newRow("7D") << hexBytes("7d") << hexBytes("c0 01405555 7d5d 27 c1");
    QTest::newRow("all three") << hexBytes("c17dc0") << hexBytes("c0 01405555 7de1 7d5d 7de0 5d c1");
    QTest::newRow("CRC of 7D") << hexBytes("18") << hexBytes("c0 01405555 18 7d5d c1");
    QTest::newRow("CRC of C0") << hexBytes("03") << hexBytes("c0 01405555 03 7de0 c1");
    QTest::newRow("security override") << hexBytes("290110") << hexBytes("c0 01405555 290110 13 c1");
    // With no payload, the CRC is that of the header alone, 39.
    QTest::newRow("empty") << QByteArray() << hexBytes("c0 01405555 39 c1");
}

void TestZemloCodec::frameVectors()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    // The program's encoder and the simulator's must both give these exact bytes.
    QCOMPARE(ZemloCom::frame(payload).toHex(), frame.toHex());
    QCOMPARE(bytes(zsim::encodeFrame(zsim::kController, zsim::kProgram, simBytes(payload))).toHex(), frame.toHex());
}

// Random payloads up to 255 bytes, and the worst case of 255 escaped bytes,
// both ways: the simulator reads the programs' frames and the programs read
// the simulator's.
void TestZemloCodec::frameRoundTripsWithSimulator()
{
    QRandomGenerator rng(11);
    QList<QByteArray> payloads;
    // 255 bytes of one special byte each: every payload byte is escaped, which makes the largest
    // frame there is.
    payloads << QByteArray(255, char(0x7D)) << QByteArray(255, char(0xC0)) << QByteArray(255, char(0xC1));
    for (int i = 0; i < 500; ++i) {
        // Lengths run from 1 to 255.
        QByteArray p(1 + int(rng.bounded(255)), Qt::Uninitialized);
        for (char& c : p)
            c = char(rng.bounded(256));
        payloads << p;
    }
    for (const QByteArray& payload : payloads) {
        const QByteArray request = ZemloCom::frame(payload);
        zsim::FrameParser parser;
        std::vector<zsim::Frame> frames;
        parser.feed(reinterpret_cast<const uint8_t*>(request.constData()), size_t(request.size()),
                    zsim::Clock::now(), frames);
        QCOMPARE(int(frames.size()), 1);
        QVERIFY(frames[0].crcOk);
        QCOMPARE(frames[0].destination, zsim::kController);
        QCOMPARE(frames[0].source, zsim::kProgram);
        QCOMPARE(bytes(frames[0].payload), payload);

        // On success, deframe replaces the buffer's contents with the payload.
        QByteArray response = boardFrame(payload);
        QVERIFY(ZemloCom::deframe(response));
        QCOMPARE(response, payload);
    }
    // 255 escaped C0 bytes make 1 + 4 + 510 + CRC (1 or 2) + 1 = 517 or 518 bytes. The check ties
    // kMaxFrameBytes to this worst case.
    QVERIFY(ZemloCom::frame(QByteArray(255, char(0xC0))).size() >= ZemloCom::kMaxFrameBytes - 1);
}

void TestZemloCodec::frameRefusesLongPayload()
{
    LogCapture log;
    // One byte over the limit gives an empty frame and a log line, and the simulator's encoder
    // refuses it the same way.
    QVERIFY(ZemloCom::frame(QByteArray(256, 'x')).isEmpty());
    QVERIFY(log.contains("ZemloCom frame refused, payload of 256 bytes"));
    QVERIFY(zsim::encodeFrame(zsim::kController, zsim::kProgram, zsim::Bytes(256, 1)).empty());
}

void TestZemloCodec::deframe_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("logged");

    // A board answer: destination 5555, source 0140, six payload bytes and CRC 9F.
    const QByteArray state = hexBytes("c0 55550140 0e0808080000 9f c1");
    QTest::newRow("state answer") << state << true << hexBytes("0e0808080000") << QStringList();
    QTest::newRow("noise first") << hexBytes("00 11 7d c1") + state << true << hexBytes("0e0808080000") << QStringList();
    // Bytes after the end byte are ignored.
    QTest::newRow("bytes after the end") << state + hexBytes("c0 01") << true << hexBytes("0e0808080000") << QStringList();
    QTest::newRow("escaped C1 and 7D are data") << hexBytes("c0 55550140 22 7de1 7d5d b5 c1") << true
                                                << hexBytes("22c17d") << QStringList();
    // An empty buffer logs both a missing start and an invalid address, so deframe goes on
    // checking after the first failure.
    QTest::newRow("empty buffer") << QByteArray() << false << QByteArray()
                                  << QStringList{"ZemloCom deframe missing BOF: ", "deframe invalid address: "};
    QTest::newRow("no start byte") << hexBytes("55550140 0e c1") << false << QByteArray()
                                   << QStringList{"ZemloCom deframe missing BOF: 555501400ec1",
                                                  "deframe invalid address: 555501400ec1"};
    // The program's own request, with the addresses the other way round, fails the address check.
    QTest::newRow("echoed request header") << hexBytes("c0 01405555 01 7c c1") << false << QByteArray()
                                           << QStringList{"deframe invalid address: c001405555017cc1"};
    QTest::newRow("header cut short") << hexBytes("c0 5555") << false << QByteArray()
                                      << QStringList{"deframe invalid address: c05555"};
    QTest::newRow("no end byte") << hexBytes("c0 55550140 0e0808080000 9f") << false << QByteArray()
                                 << QStringList{"deframe missing EOF: c0555501400e08080800009f"};
    QTest::newRow("escape at the end") << hexBytes("c0 55550140 0e 7d") << false << QByteArray()
                                       << QStringList{"deframe missing EOF: "};
    // The expected CRC is logged in decimal: 159 is 0x9F.
    QTest::newRow("wrong CRC") << hexBytes("c0 55550140 0e0808080000 9e c1") << false << QByteArray()
                               << QStringList{"deframe failed CRC (expected 159) : c0555501400e08080800009ec1"};
    // With no payload and no CRC byte the frame still fails on CRC, and 126 is the value logged.
    QTest::newRow("end right after the header") << hexBytes("c0 55550140 c1") << false << QByteArray()
                                                << QStringList{"deframe failed CRC (expected 126)"};
}

void TestZemloCodec::deframe()
{
    QFETCH(QByteArray, buffer);
    QFETCH(bool, ok);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, logged);
    LogCapture log;
    QByteArray b = buffer;
    QCOMPARE(ZemloCom::deframe(b), ok);
    QCOMPARE(b, ok ? payload : buffer); // a refused buffer keeps its raw bytes
    for (const QString& line : logged)
        QVERIFY2(log.contains(line), qPrintable(line));
    // A good frame logs nothing.
    if (ok)
        QVERIFY(log.lines().isEmpty());
}

// The receive path collects pieces until an end byte after the first byte.
void TestZemloCodec::receivePath_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("completeAfter"); // piece index, -1 = never
    QTest::addColumn<QByteArray>("payload");

    const QByteArray state = hexBytes("c0 55550140 0e0808080000 9f c1");
    QTest::newRow("one piece") << QList<QByteArray>{state} << 0 << hexBytes("0e0808080000");
    QList<QByteArray> single;
    for (char c : state)
        single << QByteArray(1, c);
    QTest::newRow("byte by byte") << single << single.size() - 1 << hexBytes("0e0808080000");
    // A C1 before any start byte ends nothing; the frame in the second piece does.
    QTest::newRow("end byte first does not end it")
        << QList<QByteArray>{hexBytes("c1"), state} << 1 << hexBytes("0e0808080000");
    // The escape 7D ends one piece and the E1 it escapes begins the next. The pair is still data,
    // and only the last piece's C1 ends the frame.
    QTest::newRow("escaped end byte does not end it")
        << QList<QByteArray>{hexBytes("c0 55550140 22 7d"), hexBytes("e1 7d5d b5"), hexBytes("c1")} << 2
        << hexBytes("22c17d");
    QTest::newRow("no end") << QList<QByteArray>{hexBytes("c0 55550140 0e")} << -1 << QByteArray();
}

void TestZemloCodec::receivePath()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, completeAfter);
    QFETCH(QByteArray, payload);
    QByteArray response;
    int completed = -1;
    // collect appends each piece to response and returns true once a frame is complete; the loop
    // stops at the first true.
    for (int i = 0; i < pieces.size() && completed < 0; ++i) {
        if (ZemloCom::collect(response, pieces[i]))
            completed = i;
    }
    QCOMPARE(completed, completeAfter);
    if (completed >= 0) {
        QVERIFY(ZemloCom::deframe(response));
        QCOMPARE(response, payload);
    }
}

// A line that never sends an end byte cannot grow the buffer without limit;
// after a flood without start bytes the next frame is still found.
void TestZemloCodec::receiveBufferIsCapped()
{
    QByteArray response;
    for (int i = 0; i < 100; ++i) { // start bytes in the flood: hunting keeps the last one
        // Each piece is 303 bytes with a start byte first and no end byte. After every piece the
        // buffer must stay within kMaxFrameBytes and still begin with C0.
        QVERIFY(!ZemloCom::collect(response, hexBytes("c0 5555") + QByteArray(300, char(0x11))));
        QVERIFY(response.size() <= ZemloCom::kMaxFrameBytes);
        QVERIFY(response.startsWith(char(0xC0)));
    }
    for (int i = 0; i < 1000; ++i) {
        // 1000 pieces of 97 bytes of 0x55 with no start byte, 97,000 bytes in all, must not grow
        // the buffer past the cap.
        QVERIFY(!ZemloCom::collect(response, QByteArray(97, char(0x55))));
        QVERIFY(response.size() <= ZemloCom::kMaxFrameBytes);
    }
    // A full frame after the flood must still be completed and decoded.
    QVERIFY(ZemloCom::collect(response, hexBytes("c0 55550140 0e0808080000 9f c1")));
    QVERIFY(ZemloCom::deframe(response));
    QCOMPARE(response, hexBytes("0e0808080000"));
}

void TestZemloCodec::configEquality()
{
    ZEMLO_CONFIG_CLASS a;
    ZEMLO_CONFIG_CLASS b;
    // Default-constructed configs compare equal.
    QVERIFY(a == b); // both with empty lists
    a.numBarrels = b.numBarrels = 4;
    a.numCompressors = b.numCompressors = 2;
    a.compLowSensEn = b.compLowSensEn = {true, false};
    a.compHighSensEn = b.compHighSensEn = {true, true};
    a.motorType = b.motorType = {1, 1, 2, 2};
    a.viscositySetPoint = b.viscositySetPoint = {20, 20, 20, 20};
    QVERIFY(a == b);
    // One element of one list differs, so the configs differ.
    b.viscositySetPoint[3] = 21;
    QVERIFY(a != b);
    b = a;
    // Lists of different length must compare unequal; this tests operator==, while the check above
    // tests operator!=.
    b.compHighSensEn.removeLast();
    QVERIFY(!(a == b));
}

QTEST_GUILESS_MAIN(TestZemloCodec)
#include "tst_zemlocodec.moc"
