#pragma once

#include <QObject>
#include <QString>

// The program's version and build kind, for the pages.
class Versions : public QObject
{
    Q_OBJECT
public:
    // The service program's version, also carried by its application object.
    static constexpr const char* uiVersion = "1.03.00";

    explicit Versions(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString getUIVersion() const { return QString::fromLatin1(uiVersion); }
    // False in the delivered program.
    Q_INVOKABLE bool ifDevelopmentMode() const { return false; }
};
