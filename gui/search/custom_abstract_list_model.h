#pragma once
// The base of the GUI's list models: which contacts a model holds and which rows react to clicks.

#include <QtCore/QAbstractListModel>

namespace Logic
{
    class CustomAbstractListModel : public QAbstractListModel
    {
        Q_OBJECT

    public:
        using QAbstractListModel::QAbstractListModel;

        virtual bool contains(const QString& _aimId) const
        {
            Q_UNUSED(_aimId)
            return false;
        }

        // True when the row reacts to clicks; every row does unless a model says otherwise.
        virtual bool isClickable(const QModelIndex& _index) const
        {
            Q_UNUSED(_index)
            return true;
        }
    };
}
