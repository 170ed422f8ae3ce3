#pragma once

// The Qt SQL driver "QSQLCIPHER" over the SQLCipher C API, registered
// in-process (Qt cannot load driver plug-ins before the application object
// exists, and start-up reads settings before that).
//
// The passphrase is the connection's password: QSqlDatabase::setPassword()
// or open(user, password). open() opens read-write-create, applies the key
// with sqlite3_key before anything is read, and refuses to open when
// "PRAGMA cipher_version" gives no answer (plain SQLite loaded in the
// process would silently write an unencrypted file). An empty password
// opens an unencrypted file. Connect options: "QSQLITE_BUSY_TIMEOUT=<ms>".
namespace QSqlCipher {

// Registers the driver under the name "QSQLCIPHER". Safe to call twice.
void registerDriver();

} // namespace QSqlCipher
