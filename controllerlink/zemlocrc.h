#pragma once

#include <QtGlobal>

// CRC-8 of the controller's frames (UI port and merchandiser port): width 8,
// polynomial 0x31 reflected (0x8C), input and output reflected, initial value
// 0xFF, no final XOR. Check value over "123456789" is 0x0B.
//
// Besides the running value the object keeps a saved initial value, so that
// the CRC of a common prefix (a frame header) can be remembered with setInit()
// and every later frame restarts from it with init().
class ZemloCRC
{
public:
    ZemloCRC() = default;

    // current := saved initial value
    void init() { m_value = m_initValue; }
    // saved initial value := current
    void setInit() { m_initValue = m_value; }
    // both back to 0xFF
    void resetInit()
    {
        m_initValue = 0xFF;
        m_value = 0xFF;
    }

    void update(quint8 byte) { m_value = crcTable[byte ^ m_value]; }
    // The count is 8 bits on purpose: a payload never exceeds 255 bytes.
    void update(const quint8* data, quint8 count)
    {
        for (quint8 i = 0; i < count; ++i)
            m_value = crcTable[data[i] ^ m_value];
    }

    quint8 getValue() const { return m_value; }

    // Entry i is i after eight steps of "shift right, XOR 0x8C when a 1 fell out".
    static const quint8 crcTable[256];

private:
    quint8 m_initValue = 0xFF;
    quint8 m_value = 0xFF;
};
