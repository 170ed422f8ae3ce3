/*
 * The constructor only hands the parent on to QObject.
 */
#include "zemloenums.h"

ZemloEnums::ZemloEnums(QObject* parent)
    : QObject(parent)
{
}
