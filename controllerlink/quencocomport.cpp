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

QString hex(int value)
{
    return QString::number(value, 16);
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
        m_encoder = ZemloFrameEncoder(settings.txAddress, settings.rxAddress);
        if (m_txBuffer.size() < ZemloFrame::capacity(100))
            m_txBuffer.resize(ZemloFrame::capacity(100));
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
    if (m_txBuffer.size() < ZemloFrame::capacity(length))
        m_txBuffer.resize(ZemloFrame::capacity(length));
    char* const begin = m_txBuffer.data();
    const qint64 size = m_encoder.encode(data, length, begin);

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
    // All the serial port holds, as one piece, into the buffer kept for it:
    // bytes arrive a few at a time, and readAll would allocate a chunk for
    // every few.
    const qint64 available = m_port->bytesAvailable();
    if (available <= 0)
        return;
    if (m_rxPiece.size() < available)
        m_rxPiece.resize(int(available));
    const qint64 n = m_port->read(m_rxPiece.data(), available);
    if (n > 0)
        deframe(m_rxPiece.constData(), int(n));
}

void QuencoComPort::deframe(const QByteArray& piece)
{
    deframe(piece.constData(), piece.size());
}

void QuencoComPort::deframe(const char* piece, int length)
{
    QVector<QuencoFrameReceiver::Frame> frames;
    m_rx.feed(piece, length, frames);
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
