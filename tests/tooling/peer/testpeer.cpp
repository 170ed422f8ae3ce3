// tidewell-testpeer: a scripted stand-in for the service program's bus peers
// (the hardware manager, the video player and the pour program), for tests,
// benchmarks and scripts. See --help.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// The text is appended to the application description, so --help prints it; it also documents
// every output line that Peer and Commands write through out().
const char* const kHelp = R"(
Owns one or more of the names org.tidewell.valvekeep, org.tidewell.reelcast,
org.tidewell.pourdeck and org.tidewell.wrenchdeck (the service program, for
the pour program's tests) with one object at "/" whose interface is the name
itself, answers their methods with scripted values, and prints one line on
standard output for everything it sees:

  ready UNIQUE NAME...       the names are owned; UNIQUE is the bus name
  call METHOD [ARG...]       a method call arrived (answered as scripted)
  badcall METHOD SIGNATURE   a call with the wrong argument types (answered
                             with org.freedesktop.DBus.Error.InvalidArgs)
  signal MEMBER [ARG...]     a signal of org.tidewell.wrenchdeck, of a name
                             given with --listen, or quitApp on an owned name
  reply METHOD [VALUE...]    the answer to a "call" command
  error METHOD NAME MESSAGE  an error answer to a "call" command
  pong                       answer to "ping"
  silent METHOD              a call left unanswered by --mute
  fail TEXT                  a command could not be carried out

Methods served:
  org.tidewell.valvekeep  uiMFVPour(u,u,u)->u  uiMFVConfig(u,u,u)->u
                          uiRequestVersion(i)->u  uiGetMFVAvailability()
                          (then emits boardMFVAvailable(u,u) for each board)
  org.tidewell.reelcast   setPlaylist(s)->u
  org.tidewell.pourdeck   quitApp()  (prints the call, answers, then exits)

A reply SPEC is one of: N or u:N (unsigned, decimal or 0x hex), i:N, s:TEXT,
b:true|false, void (empty reply), none (never answer),
error:NAME[:MESSAGE] (an error reply).

Commands on standard input, one a line (end of input quits):
  emit SIGNAL [ARG...]          emit on the first owned name's interface:
                                showWrenchdeck, activity, mainRunning,
                                boardMFVAvailable ADDR AVAIL
  emit-as IFACE SIGNAL [ARG...] emit with any interface, owned or not; besides
                                the signals above: showPourdeck, quitApp,
                                zemloState S B1 B2 B3 B4, demoMode true|false
  reply METHOD SPEC             script the answer of METHOD
  next METHOD SPEC              answer only the next call of METHOD with SPEC
                                (repeat to script a sequence), then go back to
                                the reply of "reply"
  delay METHOD MS               answer METHOD after MS milliseconds
  boards ADDR=AVAIL[,...]       boards reported after uiGetMFVAvailability
  call SERVICE METHOD           call METHOD() on SERVICE at "/" (interface
                                SERVICE) and print the answer
  ping                          a round trip through the bus, then "pong"
  quit                          exit
)";

// Each owned name is also the interface name of the object at "/", so these constants serve both
// as service names and as the interfaces that introspect and handleMessage compare against.
const QString kValvekeep = QStringLiteral("org.tidewell.valvekeep");
const QString kReelcast = QStringLiteral("org.tidewell.reelcast");
const QString kPourdeck = QStringLiteral("org.tidewell.pourdeck");
const QString kWrenchdeck = QStringLiteral("org.tidewell.wrenchdeck");

// One served method: the name that serves it, its argument and reply signatures as strings of
// one-letter type codes, and the reply spec it gets until a "reply" command changes it.
struct MethodInfo
{
    QString iface;
    // Compared verbatim with the incoming call's signature in handleMessage; an empty string means
    // the method takes no arguments.
    QString in;   // argument signature
    QString out;  // reply signature
    // Uses the same syntax as the "reply" command and is copied into m_reply by the Peer
    // constructor.
    QString defaultReply;
};

// A function-local static, built once on first use. It is keyed by member name alone, so a method
// name can belong to only one interface.
const QMap<QString, MethodInfo>& methods()
{
    // A bare or u: value is read with base 0, so the uiRequestVersion default "u:0x00010000"
    // becomes the unsigned 65536.
    static const QMap<QString, MethodInfo> m = {
        {QStringLiteral("uiMFVPour"), {kValvekeep, "uuu", "u", "u:3"}},
        {QStringLiteral("uiMFVConfig"), {kValvekeep, "uuu", "u", "u:1"}},
        {QStringLiteral("uiRequestVersion"), {kValvekeep, "i", "u", "u:0x00010000"}},
        {QStringLiteral("uiGetMFVAvailability"), {kValvekeep, "", "", "void"}},
        {QStringLiteral("setPlaylist"), {kReelcast, "s", "u", "u:0"}},
        {QStringLiteral("quitApp"), {kPourdeck, "", "", "void"}},
    };
    return m;
}

// Signals each role emits, with their signatures.
const QMap<QString, QString>& signalSignatures()
{
    // signalArgs only tells 'b' from any other code and reads every other code as unsigned, so
    // these signatures may only contain u and b.
    static const QMap<QString, QString> s = {
        {QStringLiteral("showWrenchdeck"), ""},
        {QStringLiteral("activity"), ""},
        {QStringLiteral("mainRunning"), ""},
        {QStringLiteral("boardMFVAvailable"), "uu"},
        // Signals of the service program, for emit-as.
        {QStringLiteral("showPourdeck"), ""},
        {QStringLiteral("quitApp"), ""},
        {QStringLiteral("zemloState"), "uuuuu"},
        {QStringLiteral("demoMode"), "b"},
    };
    return s;
}

// Used by introspect alone; emitSignal does not consult it, so any known signal can be sent on any
// interface.
const QMap<QString, QStringList>& roleSignals()
{
    static const QMap<QString, QStringList> r = {
        {kValvekeep, {"boardMFVAvailable", "activity"}},
        {kReelcast, {"showWrenchdeck", "activity"}},
        {kPourdeck, {"showWrenchdeck", "activity", "mainRunning"}},
        {kWrenchdeck, {"showPourdeck", "showWrenchdeck", "zemloState", "demoMode", "quitApp"}},
    };
    return r;
}

// Each line is flushed at once, so a script reading the pipe sees it without waiting for the stdio
// buffer to fill.
void out(const QString& line)
{
    const QByteArray b = line.toUtf8() + '\n';
    fwrite(b.constData(), 1, size_t(b.size()), stdout);
    fflush(stdout);
}

// Bools print as true/false, the same spelling that signalArgs and "b:" specs accept; other values
// go through QVariant::toString, so unsigned values print in decimal.
QString argText(const QVariant& v)
{
    if (v.userType() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

QString argsText(const QList<QVariant>& args)
{
    QStringList parts;
    for (const QVariant& v : args)
        parts << argText(v);
    return parts.join(QLatin1Char(' '));
}

// Adds no trailing space when there are no arguments, e.g. "call quitApp" but "call uiMFVPour 1 2
// 3".
QString withArgs(const QString& head, const QList<QVariant>& args)
{
    return args.isEmpty() ? head : head + QLatin1Char(' ') + argsText(args);
}

// "valvekeep" becomes "org.tidewell.valvekeep", while any text starting with "org.", such as
// "org.freedesktop.DBus", passes through unchanged.
QString normalizedName(const QString& name)
{
    return name.startsWith(QLatin1String("org.")) ? name : QStringLiteral("org.tidewell.") + name;
}

// Values of a signal from text, following its signature.
bool signalArgs(const QString& signature, const QStringList& text, QList<QVariant>* values)
{
    // Each signature character stands for one word of text, so the counts must match exactly:
    // zemloState, with "uuuuu", needs five words.
    if (text.size() != signature.size())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        if (signature[i] == QLatin1Char('b')) {
            if (text[i] != QLatin1String("true") && text[i] != QLatin1String("false"))
                return false;
            values->append(text[i] == QLatin1String("true"));
            continue;
        }
        bool ok = false;
        // Base 0 accepts decimal and 0x hex, so "0x10" gives 16; a negative or non-numeric word
        // fails the whole signal.
        const uint v = text[i].toUInt(&ok, 0);
        if (!ok)
            return false;
        values->append(v);
    }
    return true;
}

// Acts as a virtual object at "/", so every call under that path reaches handleMessage directly
// instead of going through slots.
class Peer : public QDBusVirtualObject
{
    Q_OBJECT
public:
    // m_reply starts with each method's default spec, and boards 1 and 4 start out available.
    Peer(const QStringList& names, const QStringList& listen, bool mute)
        : m_names(names), m_listen(listen), m_mute(mute), m_bus(QDBusConnection::sessionBus())
    {
        for (auto it = methods().cbegin(); it != methods().cend(); ++it)
            m_reply[it.key()] = it.value().defaultReply;
        m_boards = {{1, 1}, {4, 1}};
    }

    bool start()
    {
        if (!m_bus.isConnected()) {
            out(QStringLiteral("fail no session bus"));
            return false;
        }
        // Without --own nothing is registered at "/", and the peer only listens and emits.
        if (!m_names.isEmpty() && !m_bus.registerVirtualObject(QStringLiteral("/"), this)) {
            out(QStringLiteral("fail object: ") + m_bus.lastError().message());
            return false;
        }
        // The object is registered before any name is requested, so calls that arrive once a name
        // is owned already reach handleMessage; the first name that cannot be obtained ends start
        // with false, and main then exits with 1.
        for (const QString& name : m_names) {
            if (!m_bus.registerService(name)) {
                out(QStringLiteral("fail name %1: %2").arg(name, m_bus.lastError().message()));
                return false;
            }
        }
        // Everything the service program broadcasts, and quitApp on an owned
        // name; the bus only delivers what the owner of that name sent.
        m_bus.connect(kWrenchdeck, QStringLiteral("/"), kWrenchdeck, QString(), this,
                      SLOT(onSignal(QDBusMessage)));
        for (const QString& name : m_names)
            m_bus.connect(name, QStringLiteral("/"), name, QStringLiteral("quitApp"), this,
                          SLOT(onSignal(QDBusMessage)));
        for (const QString& name : m_listen)
            m_bus.connect(name, QStringLiteral("/"), name, QString(), this, SLOT(onSignal(QDBusMessage)));
        // "ready" is printed only after every name is owned and every match rule is added, so a
        // script can wait for it before sending or calling anything.
        out(QStringLiteral("ready ") + m_bus.baseService()
            + (m_names.isEmpty() ? QString() : QLatin1Char(' ') + m_names.join(QLatin1Char(' '))));
        return true;
    }

    // An unknown method or an invalid spec is rejected without changing anything; "none" is
    // accepted.
    bool setReply(const QString& method, const QString& spec)
    {
        if (!methods().contains(method) || !validSpec(spec))
            return false;
        m_reply[method] = spec;
        return true;
    }

    // The specs queue up first in, first out per method, and handleMessage takes the front one
    // before falling back to m_reply. For example, "next uiMFVPour u:0" and then "next uiMFVPour
    // error:X" make the first call answer 0, the second answer error X, and the third answer the
    // "reply" spec again.
    bool addNextReply(const QString& method, const QString& spec)
    {
        if (!methods().contains(method) || !validSpec(spec))
            return false;
        m_next[method].append(spec);
        return true;
    }

    // A delay of 0 answers synchronously inside handleMessage; negative or non-numeric values are
    // rejected.
    bool setDelay(const QString& method, const QString& ms)
    {
        bool ok = false;
        const int v = ms.toInt(&ok);
        if (!methods().contains(method) || !ok || v < 0)
            return false;
        m_delay[method] = v;
        return true;
    }

    // m_boards is replaced only when every item parses. "1=1,4=0" gives the pairs (1,1) and (4,0),
    // while an empty list gives no boards, so uiGetMFVAvailability then emits no signal.
    bool setBoards(const QString& list)
    {
        QList<QPair<uint, uint>> boards;
        for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList kv = item.split(QLatin1Char('='));
            bool ok1 = false, ok2 = false;
            if (kv.size() != 2)
                return false;
            boards.append({kv[0].toUInt(&ok1, 0), kv[1].toUInt(&ok2, 0)});
            if (!ok1 || !ok2)
                return false;
        }
        m_boards = boards;
        return true;
    }

    // Built from the same tables that handleMessage uses, one interface per owned name, with one
    // arg element per signature character; the path argument is ignored.
    QString introspect(const QString&) const override
    {
        QString xml;
        for (const QString& name : m_names) {
            xml += QStringLiteral("<interface name=\"%1\">\n").arg(name);
            for (auto it = methods().cbegin(); it != methods().cend(); ++it) {
                if (it.value().iface != name)
                    continue;
                xml += QStringLiteral("<method name=\"%1\">\n").arg(it.key());
                for (const QChar c : it.value().in)
                    xml += QStringLiteral("<arg type=\"%1\" direction=\"in\"/>\n").arg(c);
                for (const QChar c : it.value().out)
                    xml += QStringLiteral("<arg type=\"%1\" direction=\"out\"/>\n").arg(c);
                xml += QStringLiteral("</method>\n");
            }
            for (const QString& sig : roleSignals().value(name)) {
                xml += QStringLiteral("<signal name=\"%1\">\n").arg(sig);
                for (const QChar c : signalSignatures().value(sig))
                    xml += QStringLiteral("<arg type=\"%1\"/>\n").arg(c);
                xml += QStringLiteral("</signal>\n");
            }
            xml += QStringLiteral("</interface>\n");
        }
        return xml;
    }

    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override
    {
        // Signals and replies that reach the object are left to QtDBus.
        if (msg.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (m_mute) {
            // A hung owner: every call, introspection too, stays unanswered.
            out(QStringLiteral("silent ") + msg.member());
            return true;
        }
        // A call with no interface set still matches by member name; a method whose serving name
        // is not owned falls through as unknown.
        const auto it = methods().constFind(msg.member());
        if (it == methods().cend() || !m_names.contains(it.value().iface)
            || (!msg.interface().isEmpty() && msg.interface() != it.value().iface))
            return false;  // introspection and the standard interfaces, or unknown

        // The signature must match exactly: uiMFVPour called with (i,u,u) is answered with
        // InvalidArgs and printed as "badcall uiMFVPour iuu".
        if (msg.signature() != it.value().in) {
            out(QStringLiteral("badcall %1 %2").arg(msg.member(), msg.signature()));
            connection.send(msg.createErrorReply(QDBusError::InvalidArgs,
                                                 QStringLiteral("expected (%1)").arg(it.value().in)));
            return true;
        }
        // The call line is printed before any answer, delay or follow-up signal, so "call" always
        // comes first in the output.
        out(withArgs(QStringLiteral("call ") + msg.member(), msg.arguments()));

        const QString method = msg.member();
        // The spec is fixed when the call arrives, so a "reply" or "next" command issued during a
        // delay does not change a call already waiting.
        QStringList& next = m_next[method];
        const QString spec = next.isEmpty() ? m_reply.value(method) : next.takeFirst();
        // msg is captured by value, so a delayed answer still goes to the original caller after
        // handleMessage has returned.
        auto answer = [this, msg, method, spec]() { answerCall(msg, method, spec); };
        const int delay = m_delay.value(method, 0);
        if (delay > 0)
            QTimer::singleShot(delay, this, answer);
        else
            answer();
        return true;
    }

    // Arguments are checked against signalSignatures only. For example, "emit boardMFVAvailable 2
    // 1" sends (2u,1u) on the first owned name; the result is whether m_bus.send accepted the
    // message.
    bool emitSignal(const QString& iface, const QString& member, const QStringList& text)
    {
        if (!signalSignatures().contains(member))
            return false;
        QList<QVariant> values;
        if (!signalArgs(signalSignatures().value(member), text, &values))
            return false;
        QDBusMessage sig = QDBusMessage::createSignal(QStringLiteral("/"), iface, member);
        sig.setArguments(values);
        return m_bus.send(sig);
    }

    // Returns an empty string when nothing is owned, and run then rejects "emit".
    QString firstName() const { return m_names.value(0); }

    // A round trip through the bus: everything this connection sent before
    // has been routed by the bus when the answer arrives.
    void ping()
    {
        roundTrip([] { out(QStringLiteral("pong")); });
    }

    // Calls GetId on the bus daemon; done runs when the call finishes, whether it succeeded or
    // failed, and the watcher is deleted afterwards.
    template <typename F>
    void roundTrip(F done)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(m), this);
        connect(w, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* w) {
            done();
            w->deleteLater();
        });
    }

    // METHOD is called with no arguments, using the service as its interface. The answer is
    // printed asynchronously, so other commands may run and print before it; a failure prints, for
    // example, "error quitApp NAME MESSAGE".
    void callMethod(const QString& service, const QString& method)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/"), service, method);
        auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(m), this);
        connect(w, &QDBusPendingCallWatcher::finished, this, [method](QDBusPendingCallWatcher* w) {
            const QDBusMessage r = w->reply();
            if (r.type() == QDBusMessage::ErrorMessage)
                out(QStringLiteral("error %1 %2 %3").arg(method, r.errorName(), r.errorMessage()));
            else
                out(withArgs(QStringLiteral("reply ") + method, r.arguments()));
            w->deleteLater();
        });
    }

public slots:
    // Only the member and its arguments are printed, not the sender or interface, so the same
    // member from different names looks alike.
    void onSignal(const QDBusMessage& msg)
    {
        out(withArgs(QStringLiteral("signal ") + msg.member(), msg.arguments()));
    }

private:
    // Parses into throwaway values; "none" is checked separately because parseSpec returns false
    // for it.
    static bool validSpec(const QString& spec)
    {
        QList<QVariant> values;
        QString errName, errMsg;
        return spec == QLatin1String("none") || parseSpec(spec, &values, &errName, &errMsg);
    }

    // false for "none" and anything unknown
    static bool parseSpec(const QString& spec, QList<QVariant>* values, QString* errName, QString* errMsg)
    {
        // ok stays true for the s: and b: forms, which cannot fail.
        bool ok = true;
        if (spec == QLatin1String("void"))
            return true;
        // "error:Foo.Bar:oops" gives the name Foo.Bar and the message "oops", while
        // "error:Foo.Bar" gives "scripted error". The message is everything after the first colon,
        // so it may contain colons; "error:" alone has an empty name and is rejected.
        if (spec.startsWith(QLatin1String("error:"))) {
            const QString rest = spec.mid(6);
            const int colon = rest.indexOf(QLatin1Char(':'));
            *errName = colon < 0 ? rest : rest.left(colon);
            *errMsg = colon < 0 ? QStringLiteral("scripted error") : rest.mid(colon + 1);
            return !errName->isEmpty();
        }
        // The reply type follows the prefix, not the method's out signature, so "s:hi" makes
        // uiMFVPour answer a string.
        if (spec.startsWith(QLatin1String("s:")))
            values->append(spec.mid(2));
        else if (spec.startsWith(QLatin1String("i:")))
            values->append(spec.mid(2).toInt(&ok, 0));
        else if (spec.startsWith(QLatin1String("b:")))
            values->append(spec.mid(2) == QLatin1String("true"));
        else if (spec.startsWith(QLatin1String("u:")))
            values->append(spec.mid(2).toUInt(&ok, 0));
        else
            values->append(spec.toUInt(&ok, 0));
        return ok;
    }

    // "none" leaves the call unanswered, so the caller waits for its own timeout. The parse result
    // is ignored because every stored spec was validated by validSpec or is a default.
    void answerCall(const QDBusMessage& msg, const QString& method, const QString& spec)
    {
        QList<QVariant> values;
        QString errName, errMsg;
        if (spec == QLatin1String("none"))
            return;
        parseSpec(spec, &values, &errName, &errMsg);
        // An error answer ends here, so uiGetMFVAvailability then emits no board signals and
        // quitApp does not exit.
        if (!errName.isEmpty()) {
            m_bus.send(msg.createErrorReply(errName, errMsg));
            return;
        }
        // The reply is sent before the board signals on the same connection, so the caller
        // receives the answer first and then one boardMFVAvailable(address, availability) for each
        // board.
        m_bus.send(msg.createReply(values));

        if (method == QLatin1String("uiGetMFVAvailability")) {
            for (const auto& b : qAsConst(m_boards)) {
                QDBusMessage sig = QDBusMessage::createSignal(QStringLiteral("/"), kValvekeep,
                                                              QStringLiteral("boardMFVAvailable"));
                sig.setArguments({b.first, b.second});
                m_bus.send(sig);
            }
        } else if (method == QLatin1String("quitApp")) {
            // Leave once the bus has routed the reply.
            roundTrip([] { QCoreApplication::quit(); });
        }
    }

    // The owned full names in the order given; firstName uses the first one.
    QStringList m_names;
    QStringList m_listen;
    bool m_mute;
    QDBusConnection m_bus;
    // The standing spec for each method, used whenever m_next has no queued entry for it.
    QHash<QString, QString> m_reply;
    // One-shot specs per method, consumed from the front.
    QHash<QString, QStringList> m_next;
    // Answer delay in milliseconds per method; a missing entry means no delay.
    QHash<QString, int> m_delay;
    // Pairs of (address, availability) sent after uiGetMFVAvailability.
    QList<QPair<uint, uint>> m_boards;
};

// Line-based commands on standard input.
class Commands : public QObject
{
    Q_OBJECT
public:
    // Standard input is watched through the event loop, so waiting for commands never blocks bus
    // traffic.
    explicit Commands(Peer* peer) : m_peer(peer), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Commands::readInput);
    }

private slots:
    void readInput()
    {
        // One read may hold several lines or part of one; the incomplete tail waits in m_pending
        // for its line feed.
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // At end of input or on a read error the notifier is disabled so it stops firing, and the
        // program quits; text after the last line feed is not run.
        if (n <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buf, int(n));
        int nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            // Trimming lets lines ending in CR LF and padded lines work.
            const QString line = QString::fromUtf8(m_pending.left(nl)).trimmed();
            m_pending.remove(0, nl + 1);
            if (!line.isEmpty() && !run(line))
                out(QStringLiteral("fail ") + line);
        }
    }

private:
    // Empty lines never reach this method, so w[0] exists. Each command checks its own word count,
    // and any mismatch returns false, which readInput reports as "fail LINE".
    bool run(const QString& line)
    {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString& cmd = w[0];
        if (cmd == QLatin1String("emit") && w.size() >= 2 && !m_peer->firstName().isEmpty())
            return m_peer->emitSignal(m_peer->firstName(), w[1], w.mid(2));
        if (cmd == QLatin1String("emit-as") && w.size() >= 3)
            return m_peer->emitSignal(normalizedName(w[1]), w[2], w.mid(3));
        // The spec is taken from the raw line from the third word on, so spaces are kept: "reply
        // setPlaylist s:a b" stores "s:a b".
        if (cmd == QLatin1String("reply") && w.size() >= 3)
            return m_peer->setReply(w[1], line.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty));
        if (cmd == QLatin1String("next") && w.size() >= 3)
            return m_peer->addNextReply(w[1], line.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty));
        if (cmd == QLatin1String("delay") && w.size() == 3)
            return m_peer->setDelay(w[1], w[2]);
        if (cmd == QLatin1String("boards") && w.size() == 2)
            return m_peer->setBoards(w[1]);
        // The method is not checked against the tables, so any method of any service can be
        // called.
        if (cmd == QLatin1String("call") && w.size() == 3) {
            m_peer->callMethod(normalizedName(w[1]), w[2]);
            return true;
        }
        if (cmd == QLatin1String("ping") && w.size() == 1) {
            m_peer->ping();
            return true;
        }
        if (cmd == QLatin1String("quit")) {
            QCoreApplication::quit();
            return true;
        }
        return false;
    }

    Peer* m_peer;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

// Splits at the first '=' only, so "uiMFVPour=error:X=Y" gives the key uiMFVPour and the value
// "error:X=Y"; text with no '=' or a leading '=' is rejected.
bool splitAssignment(const QString& text, QString* key, QString* value)
{
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = text.left(eq);
    *value = text.mid(eq + 1);
    return true;
}

} // namespace

// Every option is applied before start, so scripted replies and delays are in place before a name
// is owned and the first call can arrive.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tidewell-testpeer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scripted D-Bus peer of the service program.")
                                     + QString::fromLatin1(kHelp));
    parser.addHelpOption();
    const QCommandLineOption own(QStringLiteral("own"),
                                 QStringLiteral("Own NAME (valvekeep, reelcast, pourdeck, wrenchdeck or the full "
                                                "org.tidewell.* name); repeatable. Without it the peer "
                                                "owns nothing and only listens and emits."),
                                 QStringLiteral("NAME"));
    const QCommandLineOption reply(QStringLiteral("reply"), QStringLiteral("Answer METHOD with SPEC."),
                                   QStringLiteral("METHOD=SPEC"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Answer METHOD after MS ms."),
                                   QStringLiteral("METHOD=MS"));
    const QCommandLineOption boards(QStringLiteral("boards"),
                                    QStringLiteral("Boards reported after uiGetMFVAvailability "
                                                   "(default 1=1,4=1)."),
                                    QStringLiteral("ADDR=AVAIL,..."));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Also print every signal of NAME (valvekeep, reelcast, "
                                                   "pourdeck or a full name); repeatable."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption mute(QStringLiteral("mute"),
                                  QStringLiteral("Own the names but answer no call at all, not even "
                                                 "introspection, as a hung program does."));
    parser.addOptions({own, reply, delay, boards, listen, mute});
    parser.process(app);

    // An unknown name exits with 2, which keeps usage errors apart from the 1 that start's bus
    // failures give.
    QStringList names;
    for (const QString& n : parser.values(own)) {
        const QString name = normalizedName(n);
        if (name != kValvekeep && name != kReelcast && name != kPourdeck && name != kWrenchdeck) {
            fprintf(stderr, "unknown name %s\n", qPrintable(n));
            return 2;
        }
        names << name;
    }

    // Listened names are only normalized, not checked, so any name can be watched.
    QStringList listened;
    for (const QString& n : parser.values(listen))
        listened << normalizedName(n);

    Peer peer(names, listened, parser.isSet(mute));
    QString key, value;
    for (const QString& r : parser.values(reply)) {
        if (!splitAssignment(r, &key, &value) || !peer.setReply(key, value)) {
            fprintf(stderr, "bad --reply %s\n", qPrintable(r));
            return 2;
        }
    }
    for (const QString& d : parser.values(delay)) {
        if (!splitAssignment(d, &key, &value) || !peer.setDelay(key, value)) {
            fprintf(stderr, "bad --delay %s\n", qPrintable(d));
            return 2;
        }
    }
    if (parser.isSet(boards) && !peer.setBoards(parser.value(boards))) {
        fprintf(stderr, "bad --boards\n");
        return 2;
    }
    if (!peer.start())
        return 1;

    // Commands is created only after start succeeds, so input is read only once "ready" has been
    // printed; it holds a plain pointer to peer, and both live until exec returns.
    Commands commands(&peer);
    return app.exec();
}

#include "testpeer.moc"
