#pragma once

#include "databasebase.h"

#include <QVariant>

// The video player's playlists: table `playlist` (one row per playlist, the
// row named "default" being the default one) and `playlistFiles` (the files
// of each playlist in playing order), with the player's companion tables
// `playlistFilesExtInfo`, `playlistStatistics` and `playlistDownload`. The
// video player reads them itself; the pages edit them mostly through the
// generic queries. Names and file names are always bound, never written
// into the statement text.
class TablePlaylist : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TablePlaylist(QObject* parent = nullptr);

    // Restores each of the five tables that is missing, in order; false at
    // the first restore that fails (the tables after it are not looked at).
    static bool initializeTable();
    // `playlist`, then, only when that worked, `playlistFiles`.
    Q_INVOKABLE static bool restoreTableDefaults();

    Q_INVOKABLE static bool insertPlayListFile(int playlistId, const QString& filename, const QString& playOrder);
    // [id, name, start_time, end_time] as texts per playlist but the default,
    // by list_order; an empty list on a query error.
    Q_INVOKABLE static QVariant getPlaylist();
    // The default playlist as [id, name, start_time, end_time]; four empty
    // texts when there is none; an empty list on a query error.
    Q_INVOKABLE static QVariant getDefaultPlaylist();

    // A new playlist of that name from 03:00 to 21:00.
    static bool insertPlayList(const QString& name);
    static bool updatePlayListTime(const QString& id, const QString& start, const QString& end);
    static bool updatePlayListName(const QString& id, const QString& name);
    // The default playlist's id; 0 when there is none or the query failed.
    static int getDefaultPlaylistId();
    // Deletes the playlist and then its files; false (and nothing more) when
    // the playlist's row could not be deleted.
    static bool removePlayList(const int& id);
};
