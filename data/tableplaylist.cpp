/*
 * Creates, restores and edits the playlist tables that the video player reads. Most methods run
 * one statement through SqlQuery after openDatabase and log failures with the statement text,
 * while the rest go through genericQuery with bound values. Reads return each row's first four
 * columns as texts, and removePlayList deletes a playlist's row and then the rows of its files.
 */
#include "tableplaylist.h"

#include "sqlquery.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

namespace {
const QString kPlaylist = QStringLiteral("playlist");
const QString kFiles = QStringLiteral("playlistFiles");

// The first four columns of a row as texts.
QVariantList fourTexts(const QSqlQuery& q)
{
    QVariantList row;
    for (int i = 0; i < 4; ++i)
        row << q.value(i).toString();
    return row;
}

void logFailure(const char* operation, const SqlQuery& q)
{
    qDebug() << "Error:" << operation << q.sqlText;
    qDebug() << "!!! query failed: " << q.query->lastError().text() << " !!!";
}
} // namespace

TablePlaylist::TablePlaylist(QObject* parent) : DatabaseBase(parent)
{
}

bool TablePlaylist::initializeTable()
{
    static const char* const tables[] = {"playlist", "playlistFiles", "playlistFilesExtInfo", "playlistStatistics",
                                         "playlistDownload"};
    for (const char* table : tables) {
        const QString name = QString::fromLatin1(table);
        if (!genericTableExists(name) && !genericRestoreTable(name))
            return false;
    }
    return true;
}

bool TablePlaylist::restoreTableDefaults()
{
    if (!genericRestoreTable(kPlaylist))
        return false;
    return genericRestoreTable(kFiles);
}

// openDatabase's result is not checked, and the id is bound as decimal text.
bool TablePlaylist::insertPlayListFile(int playlistId, const QString& filename, const QString& playOrder)
{
    openDatabase();
    SqlQuery q(QStringLiteral("INSERT INTO '%1' (playlist_id, filename, play_order) VALUES (?, ?, ?)").arg(kFiles),
               QVariantList{QString::number(playlistId), filename, playOrder});
    if (!q.result)
        logFailure("insertPlayListFile", q);
    return q.result;
}

QVariant TablePlaylist::getPlaylist()
{
    QVariantList rows;
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT * FROM %1 WHERE name != 'default' order by list_order").arg(kPlaylist));
    // Both result and lastError are checked, so a statement that reports success with an error set
    // still returns the empty list.
    if (!q.result || q.query->lastError().isValid()) {
        logFailure("getPlaylist", q);
        return rows;
    }
    while (q.query->next())
        rows << QVariant(fourTexts(*q.query));
    return rows;
}

QVariant TablePlaylist::getDefaultPlaylist()
{
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT * FROM %1 WHERE name == 'default' order by list_order").arg(kPlaylist));
    if (!q.result || q.query->lastError().isValid()) {
        logFailure("getDefaultPlaylist", q);
        return QVariantList();
    }
    // No default row gives four empty texts rather than the empty list of a failed query.
    if (!q.query->next())
        return QVariantList{QString(), QString(), QString(), QString()};
    const QVariantList row = fourTexts(*q.query);
    // Only the first matching row is returned, and any further rows are stepped through to the
    // end.
    while (q.query->next()) {
    }
    return row;
}

bool TablePlaylist::insertPlayList(const QString& name)
{
    // The name is bound, and the times are fixed literals in the statement.
    return genericQuery(
        QStringLiteral("INSERT INTO '%1' (name, start_time, end_time) VALUES (?,'03:00','21:00')").arg(kPlaylist),
        QVariantList{name});
}

bool TablePlaylist::updatePlayListTime(const QString& id, const QString& start, const QString& end)
{
    return genericQuery(QStringLiteral("UPDATE '%1' set start_time = ?, end_time = ? WHERE id = ?").arg(kPlaylist),
                        QVariantList{start, end, id});
}

bool TablePlaylist::updatePlayListName(const QString& id, const QString& name)
{
    return genericQuery(QStringLiteral("UPDATE '%1' set name = ?  WHERE id = ?").arg(kPlaylist),
                        QVariantList{name, id});
}

int TablePlaylist::getDefaultPlaylistId()
{
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT id FROM %1 WHERE name = 'default'").arg(kPlaylist));
    if (!q.result || q.query->lastError().isValid()) {
        logFailure("getDefaultPlaylistId", q);
        return 0;
    }
    int id = 0;
    // The id of the first 'default' row; value(0).toInt() gives 0 for a non-numeric id.
    if (q.query->next())
        id = q.query->value(0).toInt();
    while (q.query->next()) {
    }
    return id;
}

bool TablePlaylist::removePlayList(const int& id)
{
    // The inner block destroys the first SqlQuery before the file rows are deleted.
    openDatabase();
    {
        SqlQuery q(QStringLiteral("DELETE FROM '%1' WHERE id = ?").arg(kPlaylist), QVariantList{QString::number(id)});
        if (!q.result) {
            logFailure("removePlayList", q);
            return false;
        }
    }
    SqlQuery files(QStringLiteral("DELETE FROM '%1' WHERE playlist_id = ?").arg(kFiles),
                   QVariantList{QString::number(id)});
    // A failure deleting the file rows is only logged, and the result stays true once the playlist
    // row is gone.
    if (!files.result)
        logFailure("removePlayList", files);
    return true;
}
