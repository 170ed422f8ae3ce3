#include "quencocomport.h"

#include "serialportnames.h"

#include <QDebug>
#include <QMetaEnum>

std::atomic<bool> QuencoComPort::s_log{true};

namespace {

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString hex(const char* bytes, int length)
{
    return hex(QByteArray::fromRawData(bytes, length));
}

QString hex(int value)
{
    return QString::number(value, 16);
}

bool needsEscape(quint8 b)
{
    return b == QuencoComPort::kEscapeByte || b == QuencoComPort::kStartByte || b == QuencoComPort::kEndByte;
}

// Writes b at out, escaped when needed; returns the position after it.
char* putEscaped(char* out, quint8 b)
{
    if (needsEscape(b)) {
        *out++ = char(QuencoComPort::kEscapeByte);
        *out++ = char(b ^ 0x20);
    } else {
        *out++ = char(b);
    }
    return out;
}

// The enumeration name of a QSerialPort setting, or its number when it has
// none (a baud rate outside the enumeration).
template <typename E>
QString settingName(int value)
{
    const char* key = QMetaEnum::fromType<E>().valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
}

} // namespace

// --- receive state machine ---------------------------------------------------

void QuencoFrameReceiver::setup(const QString& portName, quint16 rxAddress)
{
    m_portName = portName;
    m_rxAddress = rxAddress;
}

void QuencoFrameReceiver::startFrame()
{
    m_buffer.clear();
    m_destination = 0;
    m_source = 0;
    m_crc.resetInit();
    m_state = Destination;
    m_count = 2;
}

void QuencoFrameReceiver::feed(const char* piece, int length, QVector<Frame>& frames)
{
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(piece[i]);
        if (m_state == Escape) {
            // The escaped byte is data whatever it is: never a start or end.
            m_state = m_escapedState;
            if (m_state != Hunt)
                dataByte(quint8(b ^ 0x20), piece, length);
            continue;
        }
        if (b == QuencoComPort::kStartByte) {
            if (m_state != Hunt) {
                logLine(QStringLiteral("QuencoComPort RX Framing error! Port: %1, unexpected BOF: %2")
                            .arg(m_portName, hex(piece, length)));
            }
            startFrame();
            continue;
        }
        if (b == QuencoComPort::kEscapeByte) {
            m_escapedState = m_state;
            m_state = Escape;
            continue;
        }
        if (m_state == Hunt)
            continue;
        if (m_state == Payload && b == QuencoComPort::kEndByte) {
            endFrame(piece, length, frames);
            continue;
        }
        dataByte(b, piece, length);
    }
}

void QuencoFrameReceiver::dataByte(quint8 byte, const char* piece, int length)
{
    switch (m_state) {
    case Destination:
    case Source: {
        m_crc.update(byte);
        quint16& address = m_state == Destination ? m_destination : m_source;
        address = quint16((address << 8) | byte);
        if (--m_count == 0) {
            m_state = m_state == Destination ? Source : Payload;
            m_count = 2;
        }
        break;
    }
    case Payload:
        if (m_buffer.size() >= kMaxBuffer) {
            // No end byte where one must have come: give the frame up and
            // wait for the next start byte.
            logLine(QStringLiteral("QuencoComPort RX overflow! Port: %1, no end of frame within %2 bytes: %3")
                        .arg(m_portName)
                        .arg(kMaxBuffer)
                        .arg(hex(piece, length)));
            m_buffer.clear();
            m_state = Hunt;
            break;
        }
        m_buffer.append(char(byte));
        break;
    default:
        logLine(QStringLiteral("QuencoComPort::deframe INVALID STATE!!!! %1").arg(int(m_state)));
        m_state = Hunt;
        break;
    }
}

void QuencoFrameReceiver::endFrame(const char* piece, int length, QVector<Frame>& frames)
{
    m_state = Hunt;
    if (m_rxAddress != 0 && m_destination != m_rxAddress)
        return;
    if (m_buffer.isEmpty())
        return;
    const quint8 received = quint8(m_buffer.at(m_buffer.size() - 1));
    const int payloadLength = m_buffer.size() - 1; // at most 255: the buffer is capped
    m_crc.update(reinterpret_cast<const quint8*>(m_buffer.constData()), quint8(payloadLength));
    const quint8 computed = m_crc.getValue();
    if (computed == received) {
        Frame f;
        f.destination = m_destination;
        f.source = m_source;
        f.payload = m_buffer.left(payloadLength);
        frames.append(f);
        return;
    }
    logLine(QStringLiteral("QuencoComPort deframe failed CRC (expected 0x%1!= 0x%2) : %3")
                .arg(hex(computed), hex(received), hex(piece, length)));
    logLine(QStringLiteral("QuencoComPort deframe failed CRC deframed: dest 0x%1, src 0x%2, data: 0x%3")
                .arg(hex(m_destination), hex(m_source), hex(m_buffer)));
}

// --- port ----------------------------------------------------------------------

QuencoComPort::QuencoComPort(QObject* parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
}

QuencoComPort::~QuencoComPort()
{
    close(false);
}

void QuencoComPort::registerTypes()
{
    qRegisterMetaType<QSerialPort::SerialPortError>("SerialPortError");
    qRegisterMetaType<QByteArray>("QByteArray");
    qRegisterMetaType<QUENCO_COM_ADDRESS_ENUM>("QUENCO_COM_ADDRESS_ENUM");
}

QStringList QuencoComPort::getPortList(bool bLog)
{
    const QStringList list = serialPortNames();
    if (bLog)
        logLine(QStringLiteral("QuencoComPort::getPortList = (%1)").arg(list.join(QStringLiteral(", "))));
    return list;
}

int QuencoComPort::open(QUENCO_PORT_SET_CLASS& settings, bool bLog)
{
    s_log = bLog;
    m_settings = settings;
    m_rx.setup(settings.portName, settings.rxAddress);

    if (bLog) {
        logLine(QStringLiteral("QuencoComPort::open ") + settings.portName);
        logLine(QStringLiteral("open: %1, %2, %3, %4, %5, %6, rx 0x%7, tx 0x%8")
                    .arg(settings.portName, settingName<QSerialPort::BaudRate>(settings.baud),
                         settingName<QSerialPort::DataBits>(settings.dataBits),
                         settingName<QSerialPort::StopBits>(settings.stopBits),
                         settingName<QSerialPort::Parity>(settings.parity),
                         settingName<QSerialPort::FlowControl>(settings.flowControl), hex(settings.rxAddress),
                         hex(settings.txAddress)));
    }

    connect(m_port, &QSerialPort::errorOccurred, this, &QuencoComPort::portError, Qt::UniqueConnection);
    // Bytes are taken in a later pass of the event loop, never inside readyRead.
    connect(m_port, &QSerialPort::readyRead, this, &QuencoComPort::portReadReady,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &QuencoComPort::portReadReady, this, &QuencoComPort::portRxReady, Qt::UniqueConnection);
    connect(m_port, &QSerialPort::bytesWritten, this, &QuencoComPort::txBytesWritten, Qt::UniqueConnection);

    int result = QPE_NONE;
    if (m_port->isOpen())
        m_port->close();
    m_lineLost = false;
    m_port->setPortName(settings.portName);
    if (!m_port->open(QIODevice::ReadWrite)) {
        result = QPE_OPEN_FAILED;
    } else if (!m_port->setBaudRate(settings.baud, QSerialPort::AllDirections)
               || !m_port->setDataBits(QSerialPort::DataBits(settings.dataBits))
               || !m_port->setFlowControl(QSerialPort::FlowControl(settings.flowControl))
               || !m_port->setParity(QSerialPort::Parity(settings.parity))
               || !m_port->setStopBits(QSerialPort::StopBits(settings.stopBits))) {
        result = QPE_SETTING_REFUSED;
    }

    if (result == QPE_NONE) {
        if (bLog)
            logLine(QStringLiteral("QuencoComPort Opened port ") + settings.portName);
        m_open = true;
        m_txOutstanding = 0;
        prepareTxBuffer(100);
        return result;
    }
    if (bLog) {
        logLine(QStringLiteral("QuencoComPort Can't open %1, error code %2 : %3")
                    .arg(settings.portName, settingName<QSerialPort::SerialPortError>(m_port->error()),
                         m_port->errorString()));
    }
    if (m_port->isOpen())
        m_port->close();
    m_open = false;
    return result;
}

void QuencoComPort::close(bool bLog)
{
    if (bLog)
        logLine(QStringLiteral("QuencoComPort::close ") + m_settings.portName);
    m_open = false;
    m_txOutstanding = 0;
    if (m_port->isOpen())
        m_port->close();
}

bool QuencoComPort::isOpen() const
{
    return m_port->isOpen();
}

QString QuencoComPort::getPortName() const
{
    return m_settings.portName;
}

void QuencoComPort::prepareTxBuffer(int payloadCapacity)
{
    const quint8 header[4] = {quint8(m_settings.txAddress >> 8), quint8(m_settings.txAddress),
                              quint8(m_settings.rxAddress >> 8), quint8(m_settings.rxAddress)};
    m_txBuffer = QByteArray((payloadCapacity + 6) * 2, Qt::Uninitialized);
    char* p = m_txBuffer.data();
    *p++ = char(kStartByte);
    for (quint8 b : header)
        p = putEscaped(p, b);
    m_txHeaderLength = int(p - m_txBuffer.constData());
    m_txCrc.resetInit();
    m_txCrc.update(header, 4);
    m_txCrc.setInit();
}

bool QuencoComPort::txData(const unsigned char* data, int length)
{
    return frame(data, length);
}

bool QuencoComPort::frame(const unsigned char* data, int length)
{
    if (length < 0 || length > kMaxPayload || (length > 0 && !data)) {
        logLine(QStringLiteral("QuencoComPort::frame refused, payload of %1 bytes").arg(length));
        return false;
    }
    if (m_txBuffer.size() < (length + 6) * 2)
        prepareTxBuffer(length);

    m_txCrc.init();
    m_txCrc.update(data, quint8(length));
    char* const begin = m_txBuffer.data();
    char* p = begin + m_txHeaderLength;
    for (int i = 0; i < length; ++i)
        p = putEscaped(p, data[i]);
    p = putEscaped(p, m_txCrc.getValue());
    *p++ = char(kEndByte);
    const qint64 size = p - begin;

    if (!m_port->isOpen() || m_port->write(begin, size) != size) {
        logLine(QStringLiteral("QuencoComPort::frame WRITE failed: ") + m_port->errorString());
        return false;
    }
    // Counted up, not set: a frame written while the one before is still
    // going out must not report that one's end as its own.
    m_txOutstanding += size;
    return true;
}

void QuencoComPort::txBytesWritten(qint64 nBytes)
{
    m_txOutstanding -= nBytes;
    if (m_txOutstanding < 1) {
        m_txOutstanding = 0;
        emit txDataComplete(m_settings.portName);
    }
}

void QuencoComPort::portRxReady()
{
    if (!m_port->isOpen())
        return;
    const QByteArray piece = m_port->readAll();
    if (!piece.isEmpty())
        deframe(piece);
}

void QuencoComPort::deframe(const QByteArray& piece)
{
    QVector<QuencoFrameReceiver::Frame> frames;
    m_rx.feed(piece, frames);
    for (const QuencoFrameReceiver::Frame& f : frames)
        emit rxDataReady(f.payload, m_settings.portName, f.source);
}

void QuencoComPort::portError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || m_lineLost)
        return;
    if (s_log) {
        logLine(QStringLiteral("QuencoComPort ERROR port %1: (%2) %3")
                    .arg(m_settings.portName, settingName<QSerialPort::SerialPortError>(error),
                         m_port->errorString()));
    }
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        // The line is gone (a USB adapter pulled out hangs the port up: every
        // read ends at once). Left open, the port would report this again on
        // every pass of the event loop, spinning and flooding the log; it is
        // closed once the serial port has returned from its notification.
        m_lineLost = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_lineLost)
                    close(false);
            },
            Qt::QueuedConnection);
    }
}
