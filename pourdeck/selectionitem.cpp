/*
 * Builds an item with the header's defaults, owned by its parent.
 */
#include "selectionitem.h"

SelectionItem::SelectionItem(QObject* parent)
    : QObject(parent)
{
}
