#include "gui/cache/friendly_container.h"

#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"

namespace
{
    Logic::FriendlyContainer*& holder()
    {
        static Logic::FriendlyContainer* container = nullptr;
        return container;
    }
}

namespace Logic
{
    void FriendlyContainer::updateFriendly(const QString& id, const QString& name, const QString& nick)
    {
        entries_[id] = Entry{name, nick};
        Q_EMIT friendlyChanged(id, name);
    }

    QString FriendlyContainer::getFriendly(const QString& id) const
    {
        const auto it = entries_.constFind(id);
        return it == entries_.cend() || it->name.isEmpty() ? id : it->name;
    }

    QString FriendlyContainer::getNick(const QString& id) const
    {
        return entries_.value(id).nick;
    }

    void FriendlyContainer::requestIfUnknown(const QString& id)
    {
        if (id.isEmpty() || getFriendly(id) != id)
            return;
        auto dispatcher = Ui::GetDispatcher();
        if (!dispatcher)
            return;
        Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
        collection.set_value_as_qstring("id", id);
        dispatcher->postMessageToCore("idinfo/get", collection.get());
    }

    FriendlyContainer* getFriendlyContainer()
    {
        if (!holder())
            holder() = new FriendlyContainer();
        return holder();
    }

    void resetFriendlyContainer()
    {
        if (holder())
            holder()->deleteLater();
        holder() = nullptr;
    }
}
