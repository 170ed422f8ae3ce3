#pragma once
// USB drives for tests: tmpfs mounts in a private mount namespace of the test
// process, so nothing leaks to the machine. Root only.

#include <QString>

namespace MountNs {

// Enters a private mount namespace; call before the application object
// starts any thread. False (and nothing changed) when not root or refused.
bool enter();
// Whether enter() succeeded.
bool active();
// The reason enter() failed, for the skip message.
QString whyNot();

// Mounts a tmpfs of `bytes` on `path` (created when missing).
bool mountTmpfs(const QString& path, qint64 bytes);
// Makes a mount read-only (a write-protected stick).
bool makeReadOnly(const QString& path);
bool unmount(const QString& path);

} // namespace MountNs
