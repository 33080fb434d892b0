#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace launch
{
    // Obtains the storage master key from the credential store (creating it on a first start,
    // moving the earlier product's entry over) and hands it to the key holder; a failure is
    // logged and the holder is left unchanged.
    void initMasterKey(const QString& entryName, const std::function<void(const QByteArray&)>& keyHolder);

    QByteArray readMasterKey(const QString& name, int& code);
    int moveMasterKey(const QString& oldName, const QString& newName, const QByteArray& value);
    QString keychainErrorText(int code);
}
