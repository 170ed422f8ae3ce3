#pragma once

#include <QString>

// Secrets of the installed system, kept in an owner-only file outside the
// database (TidewellPaths::secretsFile()). Values are never logged.
namespace Secrets {

// The live database's passphrase; empty (with a critical log line) when the
// file or the key is missing.
QString databasePassphrase();
// The same, with the reason it is empty in `why` in place of the log line.
QString databasePassphrase(QString* why);
// The engineering password's prefix; empty when missing.
QString engineeringPrefix();

} // namespace Secrets
