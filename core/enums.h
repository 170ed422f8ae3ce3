#pragma once

#include <QObject>

// Enumerations the widget library uses by name (Enums.UpArrow).
class Enums : public QObject
{
    Q_OBJECT
public:
    explicit Enums(QObject* parent = nullptr) : QObject(parent) {}

    enum ArrowType {
        NoArrow = 0,
        UpArrow = 1,
        DownArrow = 2,
        LeftArrow = 3,
        RightArrow = 4,
    };
    Q_ENUM(ArrowType)
};
