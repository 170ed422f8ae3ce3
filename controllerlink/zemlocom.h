#pragma once

#include "zemlocodec.h"
#include "zemloenums.h"
#include "zemloerrorlogcursor.h"
#include "zemloframe.h"
#include "zemlotransport.h"
#include "zemlorecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QVector>

#include <memory>

// Settings of the controller's UI port; copied into the driver by a
// successful open(). The line settings are QSerialPort enum values.
struct ZEMLO_COM_PORT_STRUCT
{
    QString portName;
    int baud = 38400;
    int dataBits = QSerialPort::Data8;
    int flowControl = QSerialPort::NoFlowControl;
    int parity = QSerialPort::NoParity;
    int stopBits = QSerialPort::OneStop;
    // Lock wait, write wait, per-read wait and whole response window of a
    // transaction, in milliseconds.
    int maxRxWait = 1000;
    // Default spacing between the end of one transmission and the start of
    // the next, in milliseconds.
    int minTxInterval = 700;
};

// Serial driver of the controller board's UI port: opens the port and runs
// one request/response transaction at a time, plus one method per controller
// command. Used from the controller worker thread only; it blocks in serial
// waits and runs no event loop meanwhile.
//
// Frame on the wire: C0, a four-byte address header (request 01 40 55 55,
// response 55 55 01 40), the payload and its CRC-8 with 7D escaping, C1
// (zemloframe.h); the payloads of the commands are in zemlocodec.h.
class ZemloCom : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 kStartByte = ZemloFrame::kStartByte;
    static constexpr quint8 kEndByte = ZemloFrame::kEndByte;
    static constexpr quint8 kEscapeByte = ZemloFrame::kEscapeByte;
    static constexpr int kMaxPayload = ZemloFrame::kMaxPayload;
    // The longest frame a receiver can meet: start, header, every payload
    // byte and the CRC escaped, end.
    static constexpr int kMaxFrameBytes = ZemloResponseReceiver::kMaxFrameBytes;
    static constexpr int kErrorLogSize = ZemloErrorLogCursor::kSlots;
    static constexpr long kDefaultKeyReleaseInterval = 500;

    explicit ZemloCom(QObject* parent = nullptr);
    ~ZemloCom() override;

    // The line under the driver: the serial port unless set otherwise (an
    // in-process board in tests). Set while the port is closed.
    void setTransport(std::unique_ptr<ZemloTransport> transport);

    bool open(const ZEMLO_COM_PORT_STRUCT& settings, bool quiet = false);
    bool close(bool quiet = false);
    bool isOpen() const;
    const ZEMLO_COM_PORT_STRUCT& settings() const { return m_settings; }

    // Sleeps until intervalMs have passed since the last transmission; before
    // the first transmission it waits the whole interval.
    void txWait(long intervalMs);

    // One transaction: spacing, write, collect the answer, deframe and check
    // it. On success response holds the payload (response code first) of
    // exactly expectedLength bytes. intervalMs -1 uses minTxInterval.
    bool txRx(const QByteArray& request, quint8 responseCode, int expectedLength,
              QByteArray& response, long intervalMs = -1, bool quiet = false);

    // The request frame of a payload; empty (refused) above 255 bytes.
    static QByteArray frame(const QByteArray& payload);
    // Replaces a received buffer by the unescaped response payload; on
    // failure logs why and leaves the buffer as it was.
    static bool deframe(QByteArray& buffer);
    // Receive path: appends a piece read from the port to the response being
    // collected and returns true once it holds an end byte after its first
    // byte. A buffer that grows past the longest possible frame goes back to
    // hunting: everything before its last start byte is dropped.
    static bool collect(QByteArray& response, const QByteArray& piece);

    // Controller commands. Each returns false at once, without logging, when
    // the port is not open.
    bool getVersions(ZEMLO_VERSIONS_CLASS& versions, bool quiet = false);
    bool setFactoryMode(bool on);
    bool getRtClock(QDateTime& clock);
    bool setRtClock(const QDateTime& clock);
    bool getFreqVolt(ZEMLO_FREQ_VOLT_CLASS& freqVolt);
    bool getCompressorSensor(ZEMLO_COMP_CLASS& sensors);
    bool getStatus(ZEMLO_STATUS_CLASS& status);
    bool getState(ZEMLO_STATE_CLASS& state);
    bool getConfig(ZEMLO_CONFIG_CLASS& config);
    bool setConfig(const ZEMLO_CONFIG_CLASS& config);
    bool getOption(ZEMLO_OPTION_CLASS& option);
    bool setOption(const ZEMLO_OPTION_CLASS& option);
    bool getErrors(QVector<ZemloEnums::ZEMLO_ERROR_ENUM>& errors);
    bool getErrorLog(QVector<ZEMLO_ERROR_CLASS>& log);
    bool clearErrorLog();
    bool sendDebugCommand(const ZEMLO_COMMAND_STRUCT& command);
    bool getBarrelData(QVector<ZEMLO_BARREL_DATA_CLASS>& barrels);
    bool getTotals(ZemloEnums::ZEMLO_TOTALS_ENUM total, quint32& value);
    bool setScreen(ZemloEnums::ZEMLO_SCREEN_ENUM screen);
    bool refreshScreen();
    bool pressKey(ZemloEnums::ZEMLO_KEY_ENUM key);

    // The incremental error-log read starts over (from index 1, everything
    // new); done by every successful open, since a new connection may be a
    // different board.
    void resetErrorLogPosition();

    // Spacing of the key-release exchange of pressKey.
    long keyReleaseInterval() const { return m_keyReleaseInterval; }
    void setKeyReleaseInterval(long ms) { m_keyReleaseInterval = ms; }

private:
    bool exchange(const QByteArray& frame, QByteArray& response, long intervalMs);
    // txRx of one command; logs "ZemloCom <failure> failed" unless quiet.
    bool transact(const ZemloCodec::Command& command, const QByteArray& request, QByteArray& answer,
                  const char* failure, long intervalMs = -1, bool quiet = false);
    // The calling thread was asked to stop (QThread::requestInterruption):
    // no new transaction starts and a spacing wait is cut short.
    static bool aborted();

    ZEMLO_COM_PORT_STRUCT m_settings;
    std::unique_ptr<ZemloTransport> m_port;
    QElapsedTimer m_lastTx; // monotonic; invalid until the first transmission
    QMutex m_mutex;
    // What the board sent that made no answer; behind its own lock.
    PeerLog m_peerLog;
    QMutex m_peerLogMutex;
    long m_keyReleaseInterval = kDefaultKeyReleaseInterval;

    // Position of the incremental error-log read.
    ZemloErrorLogCursor m_errorLog;
};
