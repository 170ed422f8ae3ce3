/*
 * Implements the serial transport over a QSerialPort held by reference. open reapplies every
 * setting after closing, write waits for the bytes to leave, and errorText turns the port's error
 * code and text into one line.
 */
#include "zemlotransport.h"

#include "zemlocom.h"

#include <QMetaEnum>

bool ZemloSerialTransport::open(const ZEMLO_COM_PORT_STRUCT& settings)
{
    m_port.close();
    m_port.setPortName(settings.portName);
    // The chain stops at the first step that fails, and the caller reads why from errorText().
    const bool ok = m_port.open(QIODevice::ReadWrite)
        && m_port.setBaudRate(settings.baud, QSerialPort::AllDirections)
        && m_port.setDataBits(QSerialPort::DataBits(settings.dataBits))
        && m_port.setFlowControl(QSerialPort::FlowControl(settings.flowControl))
        && m_port.setParity(QSerialPort::Parity(settings.parity))
        && m_port.setStopBits(QSerialPort::StopBits(settings.stopBits));
    return ok;
}

void ZemloSerialTransport::discardInput()
{
    // Both what the port object holds and what waits in the driver.
    m_port.readAll();
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
}

bool ZemloSerialTransport::write(const QByteArray& bytes, int timeoutMs)
{
    // A short write counts as failure at once, without waiting for the bytes that were queued.
    if (m_port.write(bytes) != bytes.size())
        return false;
    return m_port.waitForBytesWritten(timeoutMs);
}

QString ZemloSerialTransport::errorText() const
{
    // The port's error code is turned into its enum key name through Qt's meta-object data, then
    // joined with the port's own message.
    const QMetaEnum e = QMetaEnum::fromType<QSerialPort::SerialPortError>();
    return QStringLiteral("%1 : %2").arg(QString::fromLatin1(e.valueToKey(m_port.error())), m_port.errorString());
}
