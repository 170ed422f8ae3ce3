#pragma once

#include <QObject>
#include <QString>

// The install tree's fixed paths for the pages (context property
// `qenPaths`): the pages write system paths as they are on the board
// ("/usr/local/bin/quenco", "/tmp/service.lock") and ask here for the path
// to use, which puts $TIDEWELL_ROOT in front like every other fixed path of
// the program.
class PagePaths : public QObject
{
    Q_OBJECT
public:
    explicit PagePaths(QObject* parent = nullptr);

    Q_INVOKABLE QString path(const QString& absolute) const;
};
