#pragma once

#include <QObject>
#include <QString>

// The service program's relay from the pages to the bus endpoint: a page
// calls setPlaylist(url) (context property `eventSignaler`) and main
// connects signalSetPlaylist to Event::sendVideoPlaylist, which hands the
// address to the video player. One process-wide instance, made by main and
// never freed. (The pour program has an unrelated class of the same name;
// the two are never linked together.)
class EventSignaler : public QObject
{
    Q_OBJECT
public:
    // The instance; made on the first call.
    static EventSignaler* getInstance();
    static EventSignaler* _instance;

    // Emits signalSetPlaylist(url) on the instance, whichever object it is
    // called on; nothing while there is no instance.
    Q_INVOKABLE void setPlaylist(const QString& url);

signals:
    void signalSetPlaylist(QString url);

private:
    explicit EventSignaler(QObject* parent = nullptr);
};
