/*
 * Hands each page path on to TidewellPaths::path.
 */
#include "pagepaths.h"

#include "tidewellpaths.h"

PagePaths::PagePaths(QObject* parent)
    : QObject(parent)
{
}

QString PagePaths::path(const QString& absolute) const
{
    return TidewellPaths::path(absolute);
}
