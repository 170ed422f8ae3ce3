#pragma once

#include "zemlocrc.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

// Settings of a QuencoComPort. The line settings are QSerialPort enum values.
class QUENCO_PORT_SET_CLASS
{
public:
    QString portName;
    int baud = QSerialPort::Baud38400;
    int dataBits = QSerialPort::Data8;
    int flowControl = QSerialPort::NoFlowControl;
    int parity = QSerialPort::NoParity;
    int stopBits = QSerialPort::OneStop;
    // Own address: the destination an incoming frame must carry (0 accepts
    // any) and the source of every outgoing frame.
    quint16 rxAddress = 0;
    // The peer's address: the destination of every outgoing frame.
    quint16 txAddress = 0;
};

// Results of QuencoComPort::open (0, 1 and 3) and the errors that comError
// may carry.
enum QUENCO_PORT_ERROR_ENUM {
    QPE_NONE = 0,
    QPE_SETTING_REFUSED = 1, // opened, but a line setting was refused
    QPE_WRITE_FAILED = 2,
    QPE_OPEN_FAILED = 3,
};

// Addresses on the controller's serial ports.
enum QUENCO_COM_ADDRESS_ENUM {
    QCA_ANY = 0x0000,          // as own address: accept every destination
    QCA_CONTROLLER = 0x0140,   // the controller board, on both ports
    QCA_MERCHANDISER = 0x01C0, // the merchandiser display
    QCA_UI_PROGRAM = 0x5555,   // the service program on the UI port
};

Q_DECLARE_METATYPE(QUENCO_PORT_ERROR_ENUM)
Q_DECLARE_METATYPE(QUENCO_COM_ADDRESS_ENUM)

// The receive state machine of a QuencoComPort: takes the bytes of the line
// apart into frames, any number of bytes at a time, and keeps its state
// between calls. Log lines name the port given to setup().
//
// Frame: C0, destination and source (16 bit each, high byte first), payload,
// CRC-8 over the unescaped addresses and payload, C1; 7D escapes the next
// byte (sent XOR 0x20), which is then always data.
class QuencoFrameReceiver
{
public:
    enum State { Hunt, Destination, Source, Payload, Escape };

    // The payload buffer holds the payload and the CRC behind it: a frame
    // that has not ended after this many bytes is dropped.
    static constexpr int kMaxBuffer = 255 + 1;

    struct Frame
    {
        quint16 destination = 0;
        quint16 source = 0;
        QByteArray payload;
    };

    void setup(const QString& portName, quint16 rxAddress);

    // Feeds one piece read from the line; every good frame addressed to us
    // (or to anyone with own address 0) is appended to frames.
    void feed(const QByteArray& piece, QVector<Frame>& frames) { feed(piece.constData(), piece.size(), frames); }
    void feed(const char* piece, int length, QVector<Frame>& frames);

    State state() const { return m_state; }

private:
    void startFrame();
    void dataByte(quint8 byte, const char* piece, int length);
    void endFrame(const char* piece, int length, QVector<Frame>& frames);

    QString m_portName;
    quint16 m_rxAddress = 0;

    State m_state = Hunt;
    State m_escapedState = Hunt; // the state an escape byte interrupted
    int m_count = 0;             // address bytes still to come
    quint16 m_destination = 0;
    quint16 m_source = 0;
    QByteArray m_buffer;         // payload, then the received CRC
    ZemloCRC m_crc;              // over the addresses so far
};

// A serial port that speaks in addressed frames: the link layer of the
// controller's merchandiser port, used by the merchandiser display emulation
// and the cable test. Lives with its QSerialPort in the thread of its owner
// and does all its work from that thread's event loop.
class QuencoComPort : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 kStartByte = 0xC0;
    static constexpr quint8 kEndByte = 0xC1;
    static constexpr quint8 kEscapeByte = 0x7D;
    static constexpr int kMaxPayload = 255;

    explicit QuencoComPort(QObject* parent = nullptr);
    ~QuencoComPort() override;

    // 0 when open and configured, 1 when a line setting was refused, 3 when
    // the port could not be opened; on failure the port is left closed.
    int open(QUENCO_PORT_SET_CLASS& settings, bool bLog);
    void close(bool bLog);
    bool isOpen() const;
    QString getPortName() const;

    // One frame with this payload (0 to 255 bytes) to the peer; true when
    // the port took it.
    bool txData(const unsigned char* data, int length);
    bool frame(const unsigned char* data, int length);

    // The receive path: portRxReady feeds every piece read from the port.
    void deframe(const QByteArray& piece);

    // Serial ports to search: the system's enumeration, then the extra
    // (simulated) ports of the test environment.
    static QStringList getPortList(bool bLog);
    // Meta-types for queued signals; called once at start-up.
    static void registerTypes();

signals:
    void rxDataReady(QByteArray payload, QString strPort, int nTxAddress);
    void txDataComplete(QString strPort);
    void comError(QUENCO_PORT_ERROR_ENUM eError, QString strPort);
    void portReadReady();

public slots:
    void portError(QSerialPort::SerialPortError error);
    void portRxReady();
    void txBytesWritten(qint64 nBytes);

private:
    void prepareTxBuffer(int payloadCapacity);

    // Whether port errors are logged: the bLog of the most recent open of
    // any port of the process.
    static std::atomic<bool> s_log;

    QUENCO_PORT_SET_CLASS m_settings;
    QSerialPort* m_port = nullptr; // child
    bool m_open = false;

    QuencoFrameReceiver m_rx;

    // Transmit buffer: start byte and escaped header at its start, reused
    // for every frame; rebuilt when too small or when the addresses change.
    QByteArray m_txBuffer;
    int m_txHeaderLength = 0;
    ZemloCRC m_txCrc; // starts from the CRC of the four header bytes
    qint64 m_txOutstanding = 0;
    bool m_lineLost = false; // a read or resource error: closing the port
};
