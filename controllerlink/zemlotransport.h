#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>

struct ZEMLO_COM_PORT_STRUCT;

// The byte line under the UI-port driver (ZemloCom): the controller's serial
// port on the dispenser, an in-process board in tests. Used from one thread
// at a time; every wait blocks that thread.
class ZemloTransport
{
public:
    virtual ~ZemloTransport() = default;

    // Opens the line with these settings (closing it first); false, with
    // errorText() telling why, when it cannot be opened or configured.
    virtual bool open(const ZEMLO_COM_PORT_STRUCT& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString portName() const = 0;

    // Drops whatever arrived and was not read (before a new request).
    virtual void discardInput() = 0;
    // Writes the bytes and waits at most timeoutMs until they are out.
    virtual bool write(const QByteArray& bytes, int timeoutMs) = 0;
    // Waits at most timeoutMs for bytes to read; false when none came.
    virtual bool waitForReadyRead(int timeoutMs) = 0;
    virtual QByteArray readAll() = 0;

    // The last error as "<name> : <text>", as the driver logs it.
    virtual QString errorText() const = 0;
};

// The serial port implementation. The port is a child of owner, so that it
// moves to another thread with it.
class ZemloSerialTransport : public ZemloTransport
{
public:
    explicit ZemloSerialTransport(QObject* owner)
        : m_port(*new QSerialPort(owner))
    {
    }
    ~ZemloSerialTransport() override { delete &m_port; }

    bool open(const ZEMLO_COM_PORT_STRUCT& settings) override;
    void close() override { m_port.close(); }
    bool isOpen() const override { return m_port.isOpen(); }
    QString portName() const override { return m_port.portName(); }
    void discardInput() override;
    bool write(const QByteArray& bytes, int timeoutMs) override;
    bool waitForReadyRead(int timeoutMs) override { return m_port.waitForReadyRead(timeoutMs); }
    QByteArray readAll() override { return m_port.readAll(); }
    QString errorText() const override;

private:
    QSerialPort& m_port;
};
