#pragma once
// A QSignalSpy on every signal an object declares, looked up by name.

#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

// Counts every signal of an object by name.
class SignalCounter
{
public:
    explicit SignalCounter(QObject* object)
    {
        const QMetaObject* mo = object->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            const QByteArray signature = QByteArray("2") + m.methodSignature();
            m_spies.insert(QString::fromLatin1(m.name()), std::make_shared<QSignalSpy>(object, signature.constData()));
        }
    }
    int count(const QString& name) const { return m_spies.contains(name) ? m_spies.value(name)->count() : -1; }
    QSignalSpy& spy(const QString& name) { return *m_spies.value(name); }
    // The names of the signals emitted since the last clear, sorted.
    QStringList emitted(const QStringList& among = {}) const
    {
        QStringList names;
        for (auto it = m_spies.begin(); it != m_spies.end(); ++it) {
            if (!it.value()->isEmpty() && (among.isEmpty() || among.contains(it.key())))
                names << it.key();
        }
        return names;
    }
    void clear()
    {
        for (auto& s : m_spies)
            s->clear();
    }

private:
    QMap<QString, std::shared_ptr<QSignalSpy>> m_spies;
};
