#pragma once

#include "zemloframe.h"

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

Q_DECLARE_METATYPE(QUENCO_PORT_ERROR_ENUM)

// A serial port that speaks in addressed frames: the link layer of the
// controller's merchandiser port, used by the merchandiser display emulation
// and the cable test. Lives with its QSerialPort in the thread of its owner
// and does all its work from that thread's event loop.
class QuencoComPort : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 kStartByte = ZemloFrame::kStartByte;
    static constexpr quint8 kEndByte = ZemloFrame::kEndByte;
    static constexpr quint8 kEscapeByte = ZemloFrame::kEscapeByte;
    static constexpr int kMaxPayload = ZemloFrame::kMaxPayload;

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
    void deframe(const char* piece, int length);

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

    // Whether port errors are logged: the bLog of the most recent open of
    // any port of the process.
    static std::atomic<bool> s_log;

    QUENCO_PORT_SET_CLASS m_settings;
    QSerialPort* m_port = nullptr; // child
    bool m_open = false;

    QuencoFrameReceiver m_rx;
    QByteArray m_rxPiece; // what portRxReady read last; reused

    // Frames to the peer from our address; set up by open().
    ZemloFrameEncoder m_encoder{0, 0};
    // Transmit buffer, reused for every frame; grown when too small.
    QByteArray m_txBuffer;
    qint64 m_txOutstanding = 0;
    bool m_lineLost = false; // a read or resource error: closing the port
};
